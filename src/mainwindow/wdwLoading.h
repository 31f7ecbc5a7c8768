#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class QWindow;

// The status window's title bar, drawn by the window itself: no window
// manager or compositor then adds buttons of its own to the window (openbox
// drew minimise, maximise and close whatever Qt asked for, and so do Qt's
// Wayland decorations). Dragging it moves the window.
class StatusTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 22;
    explicit StatusTitleBar(QWidget *window);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // Where the window's corner was from the pointer, when the window moves
    // itself (no window manager that moves windows for their clients).
    std::optional<QPoint> m_dragOffset;
};

// A small spinning wheel that tells the user the program is busy.
class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    QTimer *m_timer;
    int m_step = 0;
};

// The status window: one line of text, a progress wheel and, while search
// results are added, a Stop button. Modal for the user: while it is shown
// the program's other windows take no input. Each wait shows it with its
// text and the Stop it offers (showWait), and hides it again (endWait); the
// window has no logic of its own: Stop calls what the wait handed it, and
// the window reaches into no other window.
//
// It is never a focus target: it has nothing to type into, so it is shown
// without activation, takes no keyboard focus, and is not modal in Qt's
// sense: Qt asks the window manager to activate every modal window it maps,
// and takes its own request, heard back from the X server, for the window's
// activation. An activation that comes after the window was hidden left the
// hidden window with the keyboard, and the keys typed into the main window
// went nowhere. Qt's modality would also hold every window opened during the
// wait (a message box that comes up then could not be answered).
//
// The hold instead: the windows that were up when the window was shown take
// no input while it is shown (mouse, keys, shortcuts, the close boxes of the
// window manager or compositor), on every platform; a window opened during
// the wait takes its input, but stands below the status window, which is
// raised above any window of the program that comes up or forward meanwhile.
// The space bar presses Stop wherever the keyboard is among them, the status
// window itself included (a Wayland compositor gives it the keyboard). A
// click into a held window brings the status window (back, should a window
// manager have hidden it) to the front and the keyboard to the window that
// had it, as a modal window would; after the wait the keyboard is with that
// window again, and with the control the last such click was on, once the
// wait's answer has been shown. Commands that must not run during a wait are
// disabled for its span (WaitState): input reaches them in ways no hold sees,
// accessibility actions among them.
class wdwLoading : public QDialog {
    Q_OBJECT
public:
    // Made the first time with home as its parent (the window whose work it
    // waits for first); it knows no other window of the program's.
    static wdwLoading *instance(QWidget *home = nullptr);
    static wdwLoading *existing();
    explicit wdwLoading(QWidget *home = nullptr);
    ~wdwLoading() override;

    QLabel *txtStatus = nullptr;
    ProgressWheel *pwlStatus = nullptr;
    QPushButton *cmdStop = nullptr;

    // The window settings: title, size, a movable frame that takes no focus.
    void Layout();
    // The status line, the progress wheel and the Stop button.
    void CreateControls();

    // The window's height below its title bar, where its controls are (50
    // leaves the Stop button outside the window).
    void setHeight(int height);
    int clientHeight() const;
    QSize clientSize() const;

    // Calls what the wait that shows the window handed it (see showWait).
    void cmdStop_Action();

    // Shows the window over window for one wait: text, and a Stop button
    // that calls stop (no Stop button and the short height when stop is
    // empty). endWait() hides it again; Stop calls nothing after that.
    void showWait(QWidget *window, const QString &text, std::function<void()> stop);
    void endWait();
    // Gives the keyboard to the control a click into a held window was on
    // during the last wait; called once the wait's answer has been shown,
    // which may move the keyboard itself (the set-up's answer gives it to the
    // first criteria field, after a click on the table list meanwhile).
    void keysWhereClicked();

    // Escape and the window manager's close do not dismiss it: its caller does.
    void reject() override {}

    // Shows the window over window, the one whose work it waits for: window
    // managers keep a window above the one it is transient for, and one
    // transient for no window of the program's (as a status window made
    // before the main window would be) could end up under that window, out
    // of sight and out of reach. show() alone shows it over the window it
    // was made with, if any.
    void showOver(QWidget *window);

    // show() and hide() come here: while shown, input to the program's other
    // windows is held back. Each show maps a new native window. A hide lets
    // the other windows have their input at once; the window itself goes
    // once the window manager has mapped it (see mustHoldHide), and a show
    // meanwhile keeps it up.
    void setVisible(bool visible) override;
    // True while the window waits for the window manager to go.
    bool hidePending() const { return m_hidePending; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _CreateControls0();
    void centre();
    // The window it stands over: the one of the last show, else its parent.
    QWidget *anchor() const;
    bool isOwnObject(const QObject *o) const;
    // True for a window that was up when this one was shown, or one of its widgets.
    bool isHeld(const QObject *o) const;
    void holdInput(bool on);
    // The control a click into a held window would have given the keyboard.
    QWidget *clickFocusTarget(QObject *watched, const QMouseEvent *press) const;
    void bringToFront(const QObject *clicked);
    // Raises the window it stands over, then itself: above every window of
    // the program, those that come up during the wait too.
    void stayInFront();
    // The windows of the program that stand above this one on the X server
    // (a window manager may stack a box that came during the wait over it
    // after the program's raise, on a busy machine long after).
    QList<QWindow *> ownWindowsAbove() const;
    // Asks the window manager to stack windows right below this one.
    void stackBelowSelf(const QList<QWindow *> &windows);
    // Makes the window transient for over's, should it be up already.
    void standOver(QWidget *over);
    // Tells the window manager the window is transient for owner (X only).
    void setXOwner(QWindow *owner);
    // Covered still after a raise: joins the group of the window with the
    // keyboard, should that be another group than its own, and tells the
    // window manager its owner again.
    void joinFocusedGroup();
    // Keeps the new native window out of the desktop's task lists.
    void skipTaskLists();
    bool mustHoldHide() const;
    void placeWhereAsked();
    void hideNow();
    // Gives the keyboard back to the window that had it before the wait;
    // that window, or none when the keyboard was elsewhere.
    QWindow *giveKeyboardBack();
    // For a moment after the hide, until the user's next input: a window
    // manager that moves the keyboard on to another held window (openbox's
    // own choice once the window has gone, on a busy machine) is overruled.
    void keepKeysBackIn(QWindow *window);
    void keyboardAfterRestore(QWindow *window);
    bool typingGoesOn() const;

    StatusTitleBar *m_titleBar = nullptr;
    // Below the title bar: the controls' parent.
    QWidget *m_client = nullptr;
    // The window that had the keyboard when this one was shown.
    QPointer<QWindow> m_keyboardOwner;
    // The window the next show stands over (see showOver).
    QPointer<QWidget> m_over;
    // The window the current show stands over.
    QPointer<QWidget> m_shownOver;
    // What Stop does for the wait that shows the window.
    std::function<void()> m_stop;
    bool m_hidePending = false;
    bool m_mapped = false; // exposed since the last show
    // Where centre() put the window, for placeWhereAsked().
    QPoint m_askedAt;
    bool m_holding = false;
    // See keepKeysBackIn.
    QPointer<QWindow> m_keysBackIn;
    QElapsedTimer m_keysBackSince;
    // While it holds: looks now and then whether it still stands in front.
    QTimer *m_stackWatch = nullptr;
    // How many looks in a row found it covered.
    int m_coveredLooks = 0;
    // The window the window manager has it transient for, where that is
    // another than the one it stands over (see joinFocusedGroup).
    QPointer<QWindow> m_groupOwner;
    // The windows held since the last show.
    QList<QPointer<QWidget>> m_held;
    // Its own and held windows the window manager has taken off the screen.
    QList<QPointer<QWindow>> m_offScreen;
    // Since a typed choice showed the window; invalid for other waits.
    QElapsedTimer m_typingGoesOn;
    // Clicked during the wait: takes the keyboard once the wait has been answered.
    QPointer<QWidget> m_clickedForKeys;
};
