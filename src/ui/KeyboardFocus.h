#pragma once
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Where the program's keys go. Under X11 Qt takes one of the program's
// windows for the one with the keyboard from the focus events it is sent;
// when such an event names a window that has been hidden since (a window
// manager's activation that came late), the X server's focus stays on the
// main window but every key typed there is handed to the hidden window, and
// no window manager mends it: to the manager the main window has the
// keyboard already, so a click into it changes nothing.
namespace KeyboardFocus {

// Makes window the program's window with the keyboard again. Where the X
// server's focus is on it already, Qt is told so, as the server tells it;
// otherwise the window manager is asked to activate it.
void giveTo(QWindow *window);

// A window of the program that had the keyboard is going: window is given
// it (giveTo). Should the X window manager then name no window active, the
// keyboard on none (icewm, on a busy machine, moved it to a window of its
// own a moment after the closed window had gone, past the program's ask),
// the manager is asked to activate window again; this ends once the manager
// names any window active, the program's or another's.
void handOver(QWindow *window);

} // namespace KeyboardFocus

// A click into window gives it the keyboard back whenever the program had
// taken another window for the one with the keyboard. Lives as window's child.
class KeyboardOnClick : public QObject {
public:
    explicit KeyboardOnClick(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    QPointer<QWindow> m_watched;
};
