#pragma once
#include <QPointer>
#include <QWidget>
#include <utility>

// Every window class has one instance, made the first time code asks for it.
// A window that is closed (and so deleted) is made afresh on the next request;
// windows that only hide keep their state.
template <class W>
struct WindowInstance {
    // Arguments go to the constructor, so they count only when one is made.
    template <class... Args>
    static W *get(Args &&...args)
    {
        if (!slot())
            slot() = new W(std::forward<Args>(args)...);
        return slot();
    }
    // The instance, or nullptr while none exists; never creates one.
    static W *existing() { return slot(); }

private:
    static QPointer<W> &slot()
    {
        static QPointer<W> instance;
        return instance;
    }
};
