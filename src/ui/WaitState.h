#pragma once
#include <QObject>

// Whether the program is waiting for work under the status window (a login,
// a listing, the search form's set-up, an estimate, a value list, a search).
// Every wait marks itself here for as long as it runs; a command that would
// start another wait, or change what a running one fills, asks running() and
// refuses itself, whichever way it was asked for (mouse, keys, menu, timer,
// accessibility action).
class WaitState : public QObject {
    Q_OBJECT
public:
    static WaitState *instance();
    static bool running();

    // Marks one wait for as long as it lives.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };
    // For a wait that ends in another handler than the one that started it
    // (a search ends when its results thread does): each begin() is matched
    // by one end().
    static void begin();
    static void end();

signals:
    // A first wait began, or the last one ended.
    void runningChanged(bool running);

private:
    WaitState() = default;
    int m_count = 0;
};
