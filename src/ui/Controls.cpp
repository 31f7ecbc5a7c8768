/*
 * Helpers that build a dialog's controls at a fixed geometry and name each one, with an index
 * property for control array members, so that findControl can find it later by name and index.
 * makeButton, makeLabel and makeField each create the widget, name it and place it, while
 * smallSystemFont derives the small font from the application font.
 */
#include "Controls.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

void nameControl(QWidget *control, const QString &name, int index)
{
    control->setObjectName(name);
    if (index >= 0)
        control->setProperty(kControlIndexProperty, index);
}

int controlIndex(const QObject *control)
{
    const QVariant v = control ? control->property(kControlIndexProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

QWidget *findControl(const QWidget *window, const QString &name, int index)
{
    if (!window)
        return nullptr;
    // findChildren searches all descendants; a plain control (index -1) matches only a child that
    // carries no index property.
    const auto matches = window->findChildren<QWidget *>(name);
    for (QWidget *w : matches)
        if (controlIndex(w) == index)
            return w;
    return nullptr;
}

QFont smallSystemFont()
{
    QFont f = QApplication::font();
    // Scaled to 85%: a 10-point font becomes 8.5 points, and a 14-pixel font becomes 11 pixels,
    // never less than 9.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    else
        f.setPixelSize(qMax(9, f.pixelSize() * 85 / 100));
    return f;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry,
                        ButtonLook look)
{
    auto *button = new QPushButton(caption, parent);
    nameControl(button, name);
    button->setGeometry(geometry);
    if (look.small)
        button->setFont(smallSystemFont());
    button->setAutoDefault(false);
    button->setDefault(look.isDefault);
    return button;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *label = new QLabel(caption, parent);
    nameControl(label, name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit *makeField(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *field = new QLineEdit(parent);
    nameControl(field, name);
    field->setGeometry(geometry);
    return field;
}

void moveTop(QWidget *w, int top)
{
    w->move(w->x(), top);
}
