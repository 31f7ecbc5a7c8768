#include "wdwDetail.h"

#include "app/MenuBars.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QPlainTextEdit>
#include <QPushButton>

wdwDetail *wdwDetail::instance(QWidget *parent)
{
    return WindowInstance<wdwDetail>::get(parent);
}

wdwDetail *wdwDetail::existing()
{
    return WindowInstance<wdwDetail>::existing();
}

wdwDetail::wdwDetail(QWidget *parent)
    : QWidget(parent)
{
    Layout();
    CreateControls();
}

void wdwDetail::Layout()
{
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwDetail"),
        .title = QStringLiteral("Detail"),
        .flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
        .contentSize = QSize(360, 270),
        // A sheet on the main window: it takes that window's input while shown.
        .modality = Qt::WindowModal,
        // Done only hides; should the window be closed all the same, the next
        // use makes a fresh one.
        .deleteOnClose = true,
        .placement = DialogPlacement::Sheet,
        // Done is the cancel button; there is no default button. The
        // read-only text field passes these keys on.
        .keys = DialogKeys{.pressDefault = nullptr, .pressCancel = [this] { cmdDone->click(); }},
    });
    mnuSheet::instance()->attachTo(this);
}

void wdwDetail::CreateControls()
{
    txtValue = new QPlainTextEdit(content);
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

    cmdDone = makeButton(content, QStringLiteral("cmdDone"), QStringLiteral("Done"), QRect(290, 240, 60, 20),
                         {.small = true});
    connect(cmdDone, &QPushButton::clicked, this, &wdwDetail::cmdDone_Action);
}

void wdwDetail::cmdDone_Action()
{
    hide();
}
