#include "wdwDetail.h"

#include "app/MenuBars.h"
#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/WindowInstance.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

wdwDetail *wdwDetail::instance()
{
    return WindowInstance<wdwDetail>::get();
}

wdwDetail *wdwDetail::existing()
{
    return WindowInstance<wdwDetail>::existing();
}

wdwDetail::wdwDetail()
    : QWidget(wdwMain::existing(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    CreateControls();
    Event_Open();
}

void wdwDetail::CreateControls()
{
    setObjectName(QStringLiteral("wdwDetail"));
    setWindowTitle(QStringLiteral("Detail"));
    setFixedSize(360, 270);
    // A sheet on the main window: it takes that window's input while shown.
    setWindowModality(Qt::WindowModal);
    // Done only hides; should the window be closed all the same, the next
    // use makes a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    mnuSheet::instance()->attachTo(this);

    txtValue = new QPlainTextEdit(this);
    nameControl(txtValue, QStringLiteral("txtValue"));
    txtValue->setGeometry(0, 0, 360, 230);
    txtValue->setReadOnly(true);
    txtValue->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    txtValue->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtValue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtValue->setTabChangesFocus(true);
    txtValue->setFont(smallSystemFont());
    txtValue->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = txtValue->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    txtValue->setPalette(pal);

    cmdDone = new QPushButton(QStringLiteral("Done"), this);
    nameControl(cmdDone, QStringLiteral("cmdDone"));
    cmdDone->setGeometry(290, 240, 60, 20);
    cmdDone->setFont(smallSystemFont());
    cmdDone->setAutoDefault(false);
    cmdDone->setDefault(false);
    connect(cmdDone, &QPushButton::clicked, this, &wdwDetail::cmdDone_Action);
}

void wdwDetail::cmdDone_Action()
{
    hide();
}

void wdwDetail::showEvent(QShowEvent *event)
{
    // Like a sheet: across the middle of the main window's top edge.
    if (QWidget *main = parentWidget()) {
        const QRect area = main->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y());
    }
    QWidget::showEvent(event);
}

void wdwDetail::keyPressEvent(QKeyEvent *event)
{
    // Done is the cancel button. The read-only text field passes the key on.
    if (event->key() == Qt::Key_Escape) {
        cmdDone->click();
        event->accept();
        return;
    }
    // No default button: Return does nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
