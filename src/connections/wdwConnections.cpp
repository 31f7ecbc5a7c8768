// The saved-connections manager: the window, its controls, and the list page.
// The details page's handlers are in wdwConnections_Details.cpp.
#include "wdwConnections.h"

#include "ui/WaitState.h"

#include "app/MenuBars.h"
#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "platform/ProgramSettings.h"
#include "ui/BrowseLists.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

#include <cmath>
#include <vector>

namespace {

// Builds a label through makeLabel, then gives it its own palette with black text, so its text
// colour does not follow the colour it would otherwise inherit.
QLabel *makeBlackLabel(QWidget *parent, const QString &name, const QString &caption, const QRect &geometry)
{
    QLabel *label = makeLabel(parent, name, caption, geometry);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// The message handed to FailureText, with the OwnTextWhenNotConnected wording, when the saved
// connections cannot be read.
const QString kListError = QStringLiteral("An error occurred trying to display list of connections.");

// A cell's text as a number, when it is one. NaN is left out: it has no
// place in an order.
bool cellNumber(const QString &text, double &value)
{
    // A text such as "3306" gives 3306 and true; "abc" or an empty cell gives false, so that cell
    // is compared as text instead.
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && !std::isnan(value);
}

// A stable merge sort that stays well-defined whatever the comparison: the
// list's comparison mixes numeric and text order, which is not transitive
// across the two (9 < 10 by number, "10" < "1a" < "9" by text), and the
// standard sorts leave such a comparison undefined.
template <class Less>
void mergeSort(std::vector<int> &rows, Less less)
{
    // Each pass merges neighbouring runs of width rows into buffer and then swaps, so rows always
    // holds the latest pass; with 5 rows the widths are 1, 2 and 4, and 8 ends the loop. With 0 or
    // 1 rows no pass runs.
    std::vector<int> buffer(rows.size());
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t left = 0; left < rows.size(); left += 2 * width) {
            const size_t mid = std::min(left + width, rows.size());
            const size_t right = std::min(left + 2 * width, rows.size());
            size_t i = left, j = mid, k = left;
            while (i < mid && j < right)
                buffer[k++] = less(rows[j], rows[i]) ? rows[j++] : rows[i++];
            // The rest of whichever run is left over; a last run with no partner (mid equal to
            // right) is copied through unchanged.
            while (i < mid)
                buffer[k++] = rows[i++];
            while (j < right)
                buffer[k++] = rows[j++];
        }
        // Every index of buffer was written in this pass, so the old contents that swap leaves in
        // buffer are fully overwritten by the next pass.
        rows.swap(buffer);
    }
}

} // namespace

wdwConnections *wdwConnections::instance()
{
    return WindowInstance<wdwConnections>::get();
}

wdwConnections::wdwConnections()
{
    // Layout must run first, because it creates content, which CreateControls builds into; the
    // list is filled while the window is still hidden, so a read failure is held by caution until
    // showEvent.
    Layout();
    CreateControls();
    lstConnections_Open();
    // Last, so its smaller sizes override the geometry set in CreateControls.
    Event_Open();
}

wdwConnections::~wdwConnections() = default;

void wdwConnections::Layout()
{
    // The key handlers use the page index: 1 is the details page, 0 the list page.
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwConnections"),
        .title = QStringLiteral("Connections"),
        // A sheet: not resizable, no minimise or maximise button.
        .flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
        .contentSize = QSize(430, 210),
        // Done closes the window and its instance goes with it: the next
        // opening reads the settings database afresh.
        .deleteOnClose = true,
        .placement = DialogPlacement::Sheet,
        // Only the details page has a default button; each page has its own
        // cancel button.
        .keys = DialogKeys{
            .pressDefault = [this] { if (pnlConnections->currentIndex() == 1) cmdSave->click(); },
            .pressCancel = [this] { (pnlConnections->currentIndex() == 1 ? cmdCancel : cmdDone)->click(); }},
    });
    mnuSheet::instance()->attachTo(this);
}

void wdwConnections::CreateControls()
{
    // The list page is added first and the details page second; that order fixes the indices 0 and
    // 1 tested by the key handlers.
    pnlConnections = new QStackedWidget(content);
    nameControl(pnlConnections, QStringLiteral("pnlConnections"));
    pnlConnections->setGeometry(0, 0, 430, 210);
    auto *listPage = new QWidget(pnlConnections);
    auto *detailsPage = new QWidget(pnlConnections);
    pnlConnections->addWidget(listPage);
    pnlConnections->addWidget(detailsPage);

    lstConnections = new QTreeWidget(listPage);
    nameControl(lstConnections, QStringLiteral("lstConnections"));
    lstConnections->setGeometry(0, 0, 430, 170);
    lstConnections->setFont(smallSystemFont());
    lstConnections->setColumnCount(2);
    lstConnections->setHeaderLabels({QStringLiteral("Connection Name"), QStringLiteral("Database Type")});
    lstConnections->setRootIsDecorated(false);
    lstConnections->setItemsExpandable(false);
    lstConnections->setIndentation(0);
    lstConnections->setUniformRowHeights(true);
    // The window paints each cell's background before the list draws the
    // selection and the text over it; every row is 20 high.
    bindCellBackgroundPaint(lstConnections, 20, [this](QPainter *g, const QRect &cell, int row, int column) {
        return lstConnections_CellBackgroundPaint(g, cell, row, column);
    });
    lstConnections->setSelectionMode(QAbstractItemView::SingleSelection);
    lstConnections->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstConnections->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConnections->setDragEnabled(false);
    lstConnections->setDragDropMode(QAbstractItemView::NoDragDrop);
    lstConnections->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstConnections->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstConnections->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The list sorts itself through sortConnections, so that its comparison
    // of numbers and texts is the one used.
    lstConnections->setSortingEnabled(false);
    QHeaderView *header = lstConnections->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setSortIndicatorShown(true);
    // Column -1 means no column is shown as sorted; a later header click changes the indicator,
    // and sortConnections sorts by it.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    for (int column = 0; column < 2; ++column)
        lstConnections->headerItem()->setData(column, Qt::InitialSortOrderRole, int(Qt::AscendingOrder));
    // "50%,50%" of the list's inner width.
    header->resizeSection(0, (430 - 2 * lstConnections->frameWidth()) / 2);

    cmdEditConnection =
        makeButton(listPage, "cmdEditConnection", QStringLiteral("Edit"), QRect(80, 180, 60, 20), {.small = true});
    cmdDeleteConnection = makeButton(listPage, "cmdDeleteConnection", QStringLiteral("Delete"),
                                     QRect(10, 180, 60, 20), {.small = true});
    cmdDone = makeButton(listPage, "cmdDone", QStringLiteral("Done"), QRect(360, 180, 60, 20), {.small = true});

    lblDatabaseType =
        makeBlackLabel(detailsPage, "lblDatabaseType", QStringLiteral("Database Type:"), QRect(15, 15, 130, 20));
    popDatabaseTypes = new QComboBox(detailsPage);
    nameControl(popDatabaseTypes, QStringLiteral("popDatabaseTypes"));
    popDatabaseTypes->setGeometry(155, 15, 260, 20);
    // The type is shown on the details page but cannot be changed there.
    popDatabaseTypes->setEnabled(false);
    lblHost = makeBlackLabel(detailsPage, "lblHost", QStringLiteral("Server:"), QRect(15, 45, 130, 20));
    txtHost = makeField(detailsPage, "txtHost", QRect(155, 45, 140, 22));
    lblPort = makeBlackLabel(detailsPage, "lblPort", QStringLiteral("Port:"), QRect(305, 45, 35, 20));
    txtPort = makeField(detailsPage, "txtPort", QRect(350, 45, 65, 22));
    // Set before the handlers are connected at the end of this method, so txtPort_TextChange does
    // not run for this preset.
    txtPort->setText(QStringLiteral("3306"));
    lblUsername = makeBlackLabel(detailsPage, "lblUsername", QStringLiteral("Username:"), QRect(15, 75, 130, 20));
    txtUsername = makeField(detailsPage, "txtUsername", QRect(155, 75, 260, 22));
    lblPassword = makeBlackLabel(detailsPage, "lblPassword", QStringLiteral("Password:"), QRect(15, 105, 130, 20));
    txtPassword = makeField(detailsPage, "txtPassword", QRect(155, 105, 260, 22));
    txtPassword->setEchoMode(QLineEdit::Password);
    cbxWindowsAuthentication = new QCheckBox(QStringLiteral("Windows Authentication"), detailsPage);
    nameControl(cbxWindowsAuthentication, QStringLiteral("cbxWindowsAuthentication"));
    cbxWindowsAuthentication->setGeometry(155, 135, 260, 20);
    cbxWindowsAuthentication->hide();
    cbxWindowsAuthentication->setEnabled(false);
    cmdTestConnection =
        makeButton(detailsPage, "cmdTestConnection", QStringLiteral("Test Connection"), QRect(15, 175, 130, 20));
    // The button is registered with WaitState and enabled only through it; it starts disabled.
    WaitState::addCommand(cmdTestConnection);
    WaitState::setEnabled(cmdTestConnection, false);
    cmdCancel = makeButton(detailsPage, "cmdCancel", QStringLiteral("Cancel"), QRect(265, 175, 70, 20));
    cmdSave =
        makeButton(detailsPage, "cmdSave", QStringLiteral("Save"), QRect(345, 175, 70, 20), {.isDefault = true});

    pnlConnections->setCurrentIndex(0);

    // Header clicks reach sortConnections through the sort indicator's change.
    connect(header, &QHeaderView::sortIndicatorChanged, this, &wdwConnections::sortConnections);
    connect(lstConnections, &QTreeWidget::doubleClicked, this, &wdwConnections::lstConnections_DoubleClick);
    connect(cmdEditConnection, &QPushButton::clicked, this, &wdwConnections::cmdEditConnection_Action);
    connect(cmdDeleteConnection, &QPushButton::clicked, this, &wdwConnections::cmdDeleteConnection_Action);
    connect(cmdDone, &QPushButton::clicked, this, &wdwConnections::cmdDone_Action);
    // Change handlers also run for changes made by code, as the details
    // page's filling and emptying rely on.
    connect(popDatabaseTypes, &QComboBox::currentIndexChanged, this, &wdwConnections::popDatabaseTypes_Change);
    connect(txtHost, &QLineEdit::textChanged, this, &wdwConnections::txtHost_TextChange);
    connect(txtPort, &QLineEdit::textChanged, this, &wdwConnections::txtPort_TextChange);
    connect(txtUsername, &QLineEdit::textChanged, this, &wdwConnections::txtUsername_TextChange);
    connect(txtPassword, &QLineEdit::textChanged, this, &wdwConnections::txtPassword_TextChange);
    connect(cbxWindowsAuthentication, &QCheckBox::toggled, this, &wdwConnections::cbxWindowsAuthentication_Action);
    connect(cmdTestConnection, &QPushButton::clicked, this, &wdwConnections::cmdTestConnection_Action);
    connect(cmdCancel, &QPushButton::clicked, this, &wdwConnections::cmdCancel_Action);
    connect(cmdSave, &QPushButton::clicked, this, &wdwConnections::cmdSave_Action);
}

void wdwConnections::Event_Open()
{
    // The window's final size: content 180 high and the list 140 high, with the list page's
    // buttons at 150 and the details page's at 145, in place of the 210, 170, 180 and 175 given in
    // CreateControls.
    setContentSize(this, QSize(430, 180));
    lstConnections->resize(lstConnections->width(), 140);
    for (QWidget *w : {static_cast<QWidget *>(cmdDeleteConnection), static_cast<QWidget *>(cmdEditConnection),
                       static_cast<QWidget *>(cmdDone)})
        moveTop(w, 150);
    for (QWidget *w : {static_cast<QWidget *>(cmdTestConnection), static_cast<QWidget *>(cmdCancel),
                       static_cast<QWidget *>(cmdSave)})
        moveTop(w, 145);
}

// A message raised while the window is hidden, as during construction, is queued in heldMessages
// and shown once the window is on screen; otherwise it shows at once, with this window as its
// parent.
void wdwConnections::caution(const QString &message, const QString &title)
{
    if (isHidden()) {
        heldMessages.append({message, title});
        return;
    }
    modCommon::ShowMessage(message, modCommon::IconCaution, title, this);
}

void wdwConnections::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once the window is on screen: the event comes just before it is.
    if (!heldMessages.isEmpty())
        QMetaObject::invokeMethod(this, &wdwConnections::showHeldMessages, Qt::QueuedConnection);
}

void wdwConnections::showHeldMessages()
{
    // heldMessages is emptied before the loop, so caution never appends to the list being read; if
    // the window is hidden again, a message is queued anew instead of being lost.
    const auto messages = std::exchange(heldMessages, {});
    for (const auto &[message, title] : messages)
        caution(message, title);
}

int wdwConnections::selectedRow() const
{
    const QList<QTreeWidgetItem *> selected = lstConnections->selectedItems();
    // The index of the first selected row, or -1 when none; single selection allows at most one.
    return selected.isEmpty() ? -1 : lstConnections->indexOfTopLevelItem(selected.first());
}

QString wdwConnections::cellText(int row, int column) const
{
    const QTreeWidgetItem *item = lstConnections->topLevelItem(row);
    // A row out of range gives an empty text.
    return item ? item->text(column) : QString();
}

void wdwConnections::lstConnections_Open()
{
    PopulateConnectionsListBox();
}

void wdwConnections::PopulateConnectionsListBox()
{
    lstConnections->clear();
    {
        // The rows come in name order again: no column claims another order.
        const QSignalBlocker blocker(lstConnections->header());
        lstConnections->header()->setSortIndicator(-1, Qt::AscendingOrder);
    }

    const SettingsStore::Connections saved = modCommon::SettingsStoreOf().connections();
    // On failure the list stays empty, and the message is shown or held.
    if (!saved.outcome) {
        caution(modCommon::FailureText(saved.outcome, {modCommon::Wording::OwnTextWhenNotConnected, kListError}),
                QStringLiteral("Error"));
        return;
    }
    QList<QTreeWidgetItem *> items;
    items.reserve(saved.connections.size());
    // One row per saved connection, its name in column 0 and its type in column 1, added in a
    // single call.
    for (const SavedConnection &c : std::as_const(saved.connections))
        items << new QTreeWidgetItem(QStringList{c.name, c.databaseType});
    lstConnections->addTopLevelItems(items);
}

bool wdwConnections::lstConnections_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int /*column*/)
{
    // Stripes go by row index, not by item, so they stay alternating after a sort.
    g->fillRect(cell, row % 2 == 0 ? QColor(255, 255, 255) : QColor(237, 243, 254));
    return false;
}

bool wdwConnections::lstConnections_CompareRows(int row1, int row2, int column, int &result) const
{
    double first = 0, second = 0;
    // Only when both cells are numbers: 9 against 10 gives -1, 10 against 9 gives 1, and 5 against
    // 5 gives -1 both ways.
    if (!cellNumber(cellText(row1, column), first) || !cellNumber(cellText(row2, column), second))
        return false;
    result = first > second ? 1 : -1;
    return true;
}

void wdwConnections::sortConnections(int column, Qt::SortOrder order)
{
    {
        const QSignalBlocker blocker(lstConnections->header());
        // The signal is blocked so that setting the indicator here cannot call this method again.
        lstConnections->header()->setSortIndicator(column, order);
    }
    const int count = lstConnections->topLevelItemCount();
    // Column -1, as after a reload, or fewer than two rows: nothing to order.
    if (column < 0 || column >= lstConnections->columnCount() || count < 2)
        return;

    // A strict order with the same answer as the list's comparison for
    // unequal values: numbers by value when both cells are numbers, other
    // pairs by the text order. The comparison answers -1 for equal numbers
    // both ways; those rows are left as they stand.
    QCollator collator;
    // For "9" and "10" the two answers are -1 and 1, so "9" is less; for "5" and "5" both are -1,
    // so neither is less. A pair that is not two numbers, such as "10" and "abc", goes by the
    // collator's text order.
    auto less = [&](int a, int b) {
        int ab = 0, ba = 0;
        if (lstConnections_CompareRows(a, b, column, ab)) {
            lstConnections_CompareRows(b, a, column, ba);
            return ab < 0 && ba > 0;
        }
        return collator.compare(cellText(a, column), cellText(b, column)) < 0;
    };
    std::vector<int> rows(count);
    for (int i = 0; i < count; ++i)
        rows[i] = i;
    // Descending swaps the arguments rather than reversing the result, so the sort stays stable
    // and equal rows keep the order they had.
    if (order == Qt::AscendingOrder)
        mergeSort(rows, less);
    else
        mergeSort(rows, [&](int a, int b) { return less(b, a); });

    // The selected item is kept by pointer because the row indices change when the items are put
    // back.
    QTreeWidgetItem *selected = nullptr;
    if (const int s = selectedRow(); s >= 0)
        selected = lstConnections->topLevelItem(s);
    QList<QTreeWidgetItem *> items;
    items.reserve(count);
    // The items are collected by their current indices before any is taken out, since taking rows
    // out shifts the indices of those below.
    for (int r : rows)
        items << lstConnections->topLevelItem(r);
    while (lstConnections->topLevelItemCount() > 0)
        lstConnections->takeTopLevelItem(0);
    lstConnections->addTopLevelItems(items);
    // The remembered item is selected again and made current once it is back in the list.
    if (selected) {
        selected->setSelected(true);
        lstConnections->setCurrentItem(selected);
    }
}

void wdwConnections::lstConnections_DoubleClick()
{
    // A double-click acts as the Edit button.
    cmdEditConnection_Action();
}

void wdwConnections::cmdDeleteConnection_Action()
{
    const int row = selectedRow();
    // Nothing happens when no row is selected.
    if (row < 0)
        return;
    // No confirmation: the row goes at once.
    if (const Outcome deleted = modCommon::DeleteConnection(cellText(row, 0)); !deleted)
        caution(modCommon::FailureText(deleted, {modCommon::Wording::SentenceThenCause,
                                                 QStringLiteral("An error occurred trying to delete connection.")}),
                QStringLiteral("Error"));
    // Reloaded whether or not the deletion worked, so the list matches the store; this also resets
    // the sort indicator.
    PopulateConnectionsListBox();
}

void wdwConnections::cmdDone_Action()
{
    // The dialog is set to delete on close, so its instance goes when it closes.
    close();
}
