#pragma once
#include <QPointer>
#include <QWidget>

// Every window class has one instance, made the first time code asks for it.
// A window that is closed (and so deleted) is made afresh on the next request;
// windows that only hide keep their state.
template <class W>
struct WindowInstance {
    static W *get()
    {
        if (!slot())
            slot() = new W();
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
