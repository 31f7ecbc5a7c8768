/*
 * Builds the first window as a fixed 400 by 200 dialog: the title band with its version, the
 * company line, a sunken separator and two small buttons. The constructor wires the buttons,
 * centres the window, fills in the version through Event_Open and shows the window, so asking for
 * the instance is enough to put it up. Each button closes this window and opens the next one:
 * either the update check or the connect dialog.
 */
#include "wdwStartup.h"

#include "app/TitleBand.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "connections/wdwConnect.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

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
    buildCompanyInfo(this, QRect(15, 115, 370, 20));

    auto *sep = new QFrame(this);
    nameControl(sep, QStringLiteral("Separator1"));
    sep->setGeometry(0, 150, 400, 4);
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);

    auto *check = makeButton(this, QStringLiteral("cmdCheckForUpdates"), QStringLiteral("Check for Updates..."),
                             QRect(145, 165, 130, 20), {.small = true});
    auto *skip = makeButton(this, QStringLiteral("cmdSkipUpdates"), QStringLiteral("Skip Updates"),
                            QRect(285, 165, 100, 20), {.small = true});
    connect(check, &QPushButton::clicked, this, &wdwStartup::cmdCheckForUpdates_Action);
    connect(skip, &QPushButton::clicked, this, &wdwStartup::cmdSkipUpdates_Action);

    centreOnScreen(this);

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
    // The connect dialog is shown before this window closes, so at no point is neither window
    // visible.
    wdwConnect::instance()->show();
    close();
}

void wdwStartup::keyPressEvent(QKeyEvent *event)
{
    // Neither Return nor Escape presses anything here.
    if (!answerDialogKey(event, nullptr, nullptr))
        QDialog::keyPressEvent(event);
}
