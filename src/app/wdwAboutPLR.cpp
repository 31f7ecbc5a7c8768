#include "wdwAboutPLR.h"

#include "app/TitleBand.h"
#include "ui/Controls.h"
#include "ui/WindowInstance.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

wdwAboutPLR *wdwAboutPLR::instance()
{
    return WindowInstance<wdwAboutPLR>::get();
}

wdwAboutPLR::wdwAboutPLR()
{
    setObjectName(QStringLiteral("wdwAboutPLR"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About Palomir"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255));
    setPalette(pal);

    buildTitleBand(this, 400);

    auto *info = new QLabel(companyInfoLine(), this);
    nameControl(info, QStringLiteral("lblCompanyInfo"));
    info->setGeometry(15, 115, 290, 20);
    info->setFont(smallSystemFont());
    QPalette ip = info->palette();
    ip.setColor(QPalette::WindowText, QColor(102, 102, 102));
    info->setPalette(ip);

    auto *done = new QPushButton(QStringLiteral("Done"), this);
    nameControl(done, QStringLiteral("cmdDone"));
    done->setGeometry(325, 115, 60, 20);
    done->setFont(smallSystemFont());
    done->setAutoDefault(false);
    done->setDefault(false);
    connect(done, &QPushButton::clicked, this, &wdwAboutPLR::cmdDone_Action);

    Event_Open();
}

void wdwAboutPLR::showEvent(QShowEvent *event)
{
    // Centred on the screen of the window in front of it.
    QWidget *front = QApplication::activeWindow();
    QScreen *screen = front && front != this ? front->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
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

void wdwAboutPLR::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cmdDone_Action(); // the cancel button
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // no default button
        return;
    }
    QDialog::keyPressEvent(event);
}
