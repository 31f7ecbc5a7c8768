#pragma once
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QScreen;

// Return and Enter press the dialog's default button, Escape its cancel
// button. A dialog without such a button passes an empty function: the key
// then does nothing, rather than reaching the base class, which would close
// a QDialog on Escape. Answers true (the key taken) for these three keys and
// false for any other, which the dialog passes on to its base class.
bool answerDialogKey(QKeyEvent *event, const std::function<void()> &pressDefault,
                     const std::function<void()> &pressCancel);

// Places a sheet across the middle of its parent window's top edge; a
// window without a parent stays where it is.
void placeAsSheet(QWidget *window);
// Centres window on the available area of screen (the primary screen when
// none is given).
void centreOnScreen(QWidget *window, const QScreen *screen = nullptr);

// The window every dialog without a parent stands over while it is up (the
// main window): window managers keep a dialog above the window it is
// transient for, where one transient for none is buried by a click into that
// window, together with any status window over the dialog.
void setDialogAnchor(QWidget *window);

// Where a dialog goes when it is shown.
enum class DialogPlacement {
    Sheet,               // on its parent's top edge, at every showing (placeAsSheet)
    CentredOnFirstShow,  // centred on the main screen once; afterwards where the user left it
};

// A dialog's answer to Return and Enter, then Escape (answerDialogKey: an
// empty function makes the key do nothing).
struct DialogKeys {
    std::function<void()> pressDefault{};
    std::function<void()> pressCancel{};
};

// What a dialog's window is: its name, title, frame, size and conduct.
struct DialogSettings {
    QString name{};
    QString title{};
    Qt::WindowFlags flags{};
    // The area the controls are placed in; a menu bar adds to the window's height.
    QSize contentSize{};
    Qt::WindowModality modality = Qt::NonModal;
    bool deleteOnClose = false;
    DialogPlacement placement = DialogPlacement::Sheet;
    // Unset: the window answers its keys itself.
    std::optional<DialogKeys> keys{};
};

// The area of a dialog below its menu bar, in which its controls stand at
// their fixed positions. It owns the dialog's keys and placement.
class DialogContent : public QWidget {
    Q_OBJECT
public:
    DialogContent(QWidget *window, const DialogSettings &settings);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DialogPlacement m_placement;
    bool m_shownBefore = false;
    std::optional<DialogKeys> m_keys;
};

// Applies settings to window and gives it its content area, on which the
// caller creates the controls. A menu bar attached afterwards sits above the
// area, and the window grows by its height.
DialogContent *setUpDialog(QWidget *window, const DialogSettings &settings);
// The content area of a window set up by setUpDialog, or nullptr.
DialogContent *dialogContent(const QWidget *window);
// Resizes the content area; the window follows at once.
void setContentSize(QWidget *window, const QSize &size);
