#include "wdwStartup.h"

#include "app/TitleBand.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "connections/wdwConnect.h"
#include "ui/Controls.h"
#include "ui/WindowInstance.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {
QPushButton *smallButton(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, parent);
    nameControl(b, name);
    b->setGeometry(geometry);
    b->setFont(smallSystemFont());
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

wdwStartup *wdwStartup::instance()
{
    return WindowInstance<wdwStartup>::get();
}

wdwStartup::wdwStartup()
{
    setObjectName(QStringLiteral("wdwStartup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Palomir"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(400, 200);

    buildTitleBand(this, 400);

    auto *info = new QLabel(companyInfoLine(), this);
    nameControl(info, QStringLiteral("lblCompanyInfo"));
    info->setGeometry(15, 115, 370, 20);
    info->setFont(smallSystemFont());
    QPalette ip = info->palette();
    ip.setColor(QPalette::WindowText, QColor(102, 102, 102));
    info->setPalette(ip);

    auto *sep = new QFrame(this);
    nameControl(sep, QStringLiteral("Separator1"));
    sep->setGeometry(0, 150, 400, 4);
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);

    auto *check = smallButton(this, QStringLiteral("cmdCheckForUpdates"), QStringLiteral("Check for Updates..."),
                              QRect(145, 165, 130, 20));
    auto *skip = smallButton(this, QStringLiteral("cmdSkipUpdates"), QStringLiteral("Skip Updates"), QRect(285, 165, 100, 20));
    connect(check, &QPushButton::clicked, this, &wdwStartup::cmdCheckForUpdates_Action);
    connect(skip, &QPushButton::clicked, this, &wdwStartup::cmdSkipUpdates_Action);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Event_Open();
    show();
}

void wdwStartup::Event_Open()
{
    setBandVersion(this);
}

void wdwStartup::cmdCheckForUpdates_Action()
{
    close();
    WindowInstance<wdwCheckSoftwareUpdate>::get()->show();
}

void wdwStartup::cmdSkipUpdates_Action()
{
    wdwConnect::instance()->show();
    close();
}

void wdwStartup::keyPressEvent(QKeyEvent *event)
{
    // Neither Return nor Escape presses anything here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
