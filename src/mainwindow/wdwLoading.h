#pragma once
#include <QDialog>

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

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void _CreateControls0();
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
