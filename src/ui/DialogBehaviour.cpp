#include "DialogBehaviour.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

bool answerDialogKey(QKeyEvent *event, const std::function<void()> &pressDefault,
                     const std::function<void()> &pressCancel)
{
    const std::function<void()> *press = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        press = &pressDefault;
        break;
    case Qt::Key_Escape:
        press = &pressCancel;
        break;
    default:
        return false;
    }
    event->accept();
    if (*press)
        (*press)();
    return true;
}

void placeAsSheet(QWidget *window)
{
    if (const QWidget *owner = window->parentWidget()) {
        const QRect area = owner->geometry();
        window->move(area.x() + (area.width() - window->width()) / 2, area.y());
    }
}

void centreOnScreen(QWidget *window, const QScreen *screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        window->move(screen->availableGeometry().center() - window->rect().center());
}
