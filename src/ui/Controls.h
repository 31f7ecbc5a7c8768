#pragma once
#include <QString>
#include <QWidget>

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
