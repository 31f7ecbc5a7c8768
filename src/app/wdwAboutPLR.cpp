/*
 * The About box: a fixed-size, white, application-modal dialog that deletes itself on close,
 * holding the title band, the company line and a Done button. Its single instance is reached
 * through WindowInstance. The constructor builds the band before Event_Open, which writes the
 * version into that band, so the two must run in that order.
 */
#include "wdwAboutPLR.h"

#include "app/TitleBand.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

wdwAboutPLR *wdwAboutPLR::instance()
{
    return WindowInstance<wdwAboutPLR>::get();
}

wdwAboutPLR::wdwAboutPLR()
{
    setObjectName(QStringLiteral("wdwAboutPLR"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Palomir"));
    // The custom hint leaves only the title and a close box, so the box cannot be resized,
    // minimised or zoomed.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    setPalette(pal);

    buildTitleBand(this, 400);
    buildCompanyInfo(this, QRect(15, 115, 290, 20));

    auto *done = makeButton(this, QStringLiteral("cmdDone"), QStringLiteral("Done"), QRect(325, 115, 60, 20),
                            {.small = true});
    connect(done, &QPushButton::clicked, this, &wdwAboutPLR::cmdDone_Action);

    Event_Open();
}

void wdwAboutPLR::showEvent(QShowEvent *event)
{
    // Centred on the screen of the window in front of it.
    QWidget *front = QApplication::activeWindow();
    // When no other window is active, nullptr is passed instead of this dialog's own screen.
    centreOnScreen(this, front && front != this ? front->screen() : nullptr);
    QDialog::showEvent(event);
}

void wdwAboutPLR::Event_Open()
{
    setBandVersion(this);
}

void wdwAboutPLR::cmdDone_Action()
{
    close();
}

// Keys that answerDialogKey does not take go on to QDialog's own handling.
void wdwAboutPLR::keyPressEvent(QKeyEvent *event)
{
    // Done is the cancel button; there is no default button.
    if (!answerDialogKey(event, nullptr, [this] { cmdDone_Action(); }))
        QDialog::keyPressEvent(event);
}
