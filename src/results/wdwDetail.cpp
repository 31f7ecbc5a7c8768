#include "wdwDetail.h"

#include "app/MenuBars.h"
#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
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
    Layout();
    CreateControls();
}

void wdwDetail::Layout()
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
}

void wdwDetail::CreateControls()
{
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

    cmdDone = makeButton(this, QStringLiteral("cmdDone"), QStringLiteral("Done"), QRect(290, 240, 60, 20),
                         {.small = true});
    connect(cmdDone, &QPushButton::clicked, this, &wdwDetail::cmdDone_Action);
}

void wdwDetail::cmdDone_Action()
{
    hide();
}

void wdwDetail::showEvent(QShowEvent *event)
{
    placeAsSheet(this);
    QWidget::showEvent(event);
}

void wdwDetail::keyPressEvent(QKeyEvent *event)
{
    // Done is the cancel button; there is no default button. The read-only
    // text field passes these keys on.
    if (!answerDialogKey(event, nullptr, [this] { cmdDone->click(); }))
        QWidget::keyPressEvent(event);
}
