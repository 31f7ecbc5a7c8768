#include "Controls.h"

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
    const auto matches = window->findChildren<QWidget *>(name);
    for (QWidget *w : matches)
        if (controlIndex(w) == index)
            return w;
    return nullptr;
}

#include <QApplication>
#include <QFont>

QFont smallSystemFont()
{
    QFont f = QApplication::font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    else
        f.setPixelSize(qMax(9, f.pixelSize() * 85 / 100));
    return f;
}
