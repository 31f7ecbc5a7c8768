#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

// Whether the program is waiting for work under the status window (a login,
// a listing, the search form's set-up, an estimate, a value list, a search),
// and the one place where the commands that conflict with a wait are
// disabled for its span: those that would start another wait, change what a
// running one fills, or read what it is filling; and of the controls the
// program hides, for as long as they are hidden. A disabled control or
// action refuses the mouse, keys, shortcuts, menus, timers' clicks and
// accessibility actions alike, and a screen reader reads it as unavailable.
//
// Each window names its conflicting commands once (addCommand); the rules
// that enable them (a page, a chosen table, filled fields) go through
// setEnabled, which holds what the rules say and shows it whenever no wait
// runs and the control is not hidden: the end of a wait, or the control's
// show, shows what the rules say then.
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

    // A command that conflicts with every wait; enabled, as its rules say,
    // as it is now.
    static void addCommand(QWidget *control);
    static void addCommand(QAction *action);
    // A control the program shows and hides (the search form's): like a
    // command, unavailable while hidden, but no wait holds it off.
    static void addControl(QWidget *control);
    // What a command's rules say: shown at once, or when the running wait ends.
    static void setEnabled(QWidget *control, bool enabled);
    static void setEnabled(QAction *action, bool enabled);

signals:
    // A first wait began, or the last one ended; the commands have been
    // disabled, or enabled as their rules say.
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WaitState() = default;
    void add(QWidget *control, bool holdByWaits);
    void show(QObject *command);
    void showAll();

    int m_count = 0;
    bool m_applying = false;
    QList<QPointer<QObject>> m_commands;
    // A command that had its window's keyboard focus when a wait disabled it.
    QList<QPointer<QWidget>> m_focusBack;
};
