#pragma once
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Controls are found by name at run time, and members of a control array by
// name and index. A control array member carries its index in this property.
inline constexpr const char *kControlIndexProperty = "controlIndex";

// Gives a control its name and, for a control array, its index.
void nameControl(QWidget *control, const QString &name, int index = -1);
// The control of window with that name (and index, for a control array), or nullptr.
QWidget *findControl(const QWidget *window, const QString &name, int index = -1);
// The index of a control array member, -1 for a plain control.
int controlIndex(const QObject *control);

template <class T>
T *findControlAs(const QWidget *window, const QString &name, int index = -1)
{
    return qobject_cast<T *>(findControl(window, name, index));
}

class QFont;
// The platform's small system font, used by the small controls of the dialogs.
QFont smallSystemFont();

struct ButtonLook {
    bool small = false;     // the small system font
    bool isDefault = false; // the window's default button
};
// A dialog's push button. Having the focus never makes it the one Return
// presses: each dialog says what its keys do (answerDialogKey, or QDialog's
// own default button).
QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                        ButtonLook look = {});
// A right-aligned caption in front of a field.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry);
QLineEdit *makeField(QWidget *parent, const QString &name, const QRect &geometry);
void moveTop(QWidget *w, int top);
