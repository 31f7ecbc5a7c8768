#pragma once
#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QPushButton;
class QTimer;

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
// results are added, a Stop button. Application-modal. Each caller sets the
// Stop button's visibility, the height and the text, shows the window, does
// its work and hides it again; the window has no logic of its own beyond Stop.
//
// A hide that comes before the window system has shown the window for a
// moment is held back until it has: a window manager activates a new window
// some time after it maps it, and an activation that arrives once the
// window is hidden again leaves the hidden window with the keyboard, so the
// keys typed into the main window go nowhere. A show cancels a held hide.
class wdwLoading : public QDialog {
    Q_OBJECT
public:
    static wdwLoading *instance();
    static wdwLoading *existing();
    wdwLoading();

    QLabel *txtStatus = nullptr;
    ProgressWheel *pwlStatus = nullptr;
    QPushButton *cmdStop = nullptr;

    // The window settings: title, size, a movable application-modal frame.
    void Layout();
    // The status line, the progress wheel and the Stop button.
    void CreateControls();

    // The window's height (50 leaves the Stop button outside the window).
    void setHeight(int height);

    void cmdStop_Action();

    // Escape and the window manager's close do not dismiss it: its caller does.
    void reject() override {}

    // show() and hide() come here; a hide may be held back (see above).
    void setVisible(bool visible) override;
    // True while a hide that was asked for is held back.
    bool hidePending() const { return m_hidePending; }

    // How long the window stays on the screen at least, from the moment the
    // window system shows it.
    static constexpr int MinimumShownMs = 50;
    // A window the system has not shown by then is hidden all the same
    // (e.g. its main window is minimised): input must not stay blocked.
    static constexpr int NeverShownAfterMs = 2000;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _CreateControls0();
    void centre();
    void scheduleHide();
    void hideNow();

    QTimer *m_hideTimer = nullptr;
    bool m_hidePending = false;
    QElapsedTimer m_shownFor;   // since show()
    QElapsedTimer m_exposedFor; // since the window system first showed it; invalid until then
};

// Hides the status window when it goes out of scope, on every path.
class StatusWindowHider {
public:
    explicit StatusWindowHider(wdwLoading *window) : m_window(window) {}
    ~StatusWindowHider();
    StatusWindowHider(const StatusWindowHider &) = delete;
    StatusWindowHider &operator=(const StatusWindowHider &) = delete;

private:
    wdwLoading *m_window;
};
