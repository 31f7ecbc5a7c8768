/*
 * Small factories that make a named label or line edit at a fixed place, and a helper that moves a
 * widget up or down while keeping its x.
 */
#include "DialogControls.h"

#include "ui/Controls.h"

#include <QLabel>
#include <QLineEdit>

namespace DialogControls {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, const QRect &geometry)
{
    auto *label = new QLabel(caption, parent);
    nameControl(label, QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit *makeField(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    nameControl(field, QLatin1String(name));
    field->setGeometry(geometry);
    return field;
}

void moveTop(QWidget *w, int top)
{
    // Only the top changes; x, width and height stay as they are, which lets the dialogs move rows
    // between their layouts.
    w->move(w->x(), top);
}

} // namespace DialogControls
