#pragma once
#include <QRect>

class QLabel;
class QLineEdit;
class QString;
class QWidget;

// The field rows shared by the connect dialog and the connections manager.
namespace DialogControls {

// A right-aligned caption in front of a field.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, const QRect &geometry);
QLineEdit *makeField(QWidget *parent, const char *name, const QRect &geometry);
void moveTop(QWidget *w, int top);

} // namespace DialogControls
