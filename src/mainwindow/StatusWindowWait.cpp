#include "StatusWindowWait.h"

#include "mainwindow/wdwLoading.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

ConnectionWork::End waitUnderStatusWindow(ConnectionWork &work, const QString &statusText, QWidget *window)
{
    // The window may go while the work runs (its main window closes).
    const QPointer<wdwLoading> status = wdwLoading::instance();
    status->cmdStop->setVisible(true);
    status->setHeight(100);
    status->txtStatus->setText(statusText);
    const QMetaObject::Connection stop =
        QObject::connect(status->cmdStop, &QPushButton::clicked, &work, &ConnectionWork::stop);
    status->showOver(window);
    const ConnectionWork::End end = work.run();
    QObject::disconnect(stop);
    if (status)
        status->hide();
    return end;
}
