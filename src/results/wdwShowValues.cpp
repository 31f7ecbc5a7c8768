#include "wdwShowValues.h"

#include "ShowValuesList.h"
#include "app/App.h"
#include "app/modCommon.h"
#include "core/results/DistinctValues.h"
#include "mainwindow/StatusWindowWait.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/LongStep.h"
#include "core/querybuilder/QueryBuilder.h"
#include "core/searchform/ColumnTypes.h"
#include "core/searchform/SearchChecks.h"
#include "core/querybuilder/ValueList.h"
#include "ui/SearchFormLists.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace {

const QString kShowValuesFailed = QStringLiteral("An error occurred trying to show values.");

QPointer<wdwShowValues> &theInstance()
{
    static QPointer<wdwShowValues> instance;
    return instance;
}

} // namespace

wdwShowValues *wdwShowValues::instance(const ShowValuesSource &source)
{
    if (!theInstance()) {
        auto *window = new wdwShowValues(source);
        theInstance() = window;
        window->Event_Open();
    }
    return theInstance();
}

wdwShowValues *wdwShowValues::existing()
{
    return theInstance();
}

wdwShowValues::wdwShowValues(const ShowValuesSource &source)
    : QWidget(source.window)
    , m_source(source)
{
    Layout();
    CreateControls();
}

wdwShowValues::~wdwShowValues()
{
    if (theInstance() == this)
        theInstance() = nullptr;
}

void wdwShowValues::Layout()
{
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwShowValues"),
        .title = QStringLiteral("Show Values"),
        .flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
        .contentSize = QSize(300, 300),
        // A sheet: modal to the main window, so that the criteria row it
        // writes into cannot change while it is open.
        .modality = Qt::WindowModal,
        .deleteOnClose = true,
        .placement = DialogPlacement::Sheet,
        // Use Selected Values is the default button, Cancel the cancel button.
        .keys = DialogKeys{.pressDefault = [this] { cmdUseSelectedValues->click(); },
                           .pressCancel = [this] { cmdCancel->click(); }},
    });
}

void wdwShowValues::CreateControls()
{
    lstValues = new ShowValuesList(content);
    nameControl(lstValues, QStringLiteral("lstValues"));
    lstValues->setGeometry(0, 0, 300, 260);
    lstValues->setFont(smallSystemFont());
    lstValues->setHeaderHidden(false);
    lstValues->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstValues->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstValues->setDragEnabled(false);
    lstValues->setDragDropMode(QAbstractItemView::NoDragDrop);
    lstValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstValues->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstValues->setAttribute(Qt::WA_MacShowFocusRect, false);
    QHeaderView *header = lstValues->header();
    header->setSectionsMovable(false);
    // One column across the list, which the user cannot resize.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setStretchLastSection(true);
    // The list sorts when its heading is clicked, through sortByHeading; no
    // column is marked as sorted at first.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    lstValues->cellBackgroundPaint = [this](QPainter *g, const QRect &cell, int row, int column) {
        return lstValues_CellBackgroundPaint(g, cell, row, column);
    };
    connect(lstValues, &ShowValuesList::listDoubleClicked, this, &wdwShowValues::lstValues_DoubleClick);
    connect(header, &QHeaderView::sectionPressed, this, [this](int column) { lstValues_HeaderPressed(column); });
    connect(header, &QHeaderView::sortIndicatorChanged, this, &wdwShowValues::sortByHeading);

    cmdUseSelectedValues = makeButton(content, QStringLiteral("cmdUseSelectedValues"),
                                      QStringLiteral("Use Selected Values"), QRect(160, 270, 130, 20),
                                      {.small = true, .isDefault = true});
    connect(cmdUseSelectedValues, &QPushButton::clicked, this, &wdwShowValues::cmdUseSelectedValues_Action);

    cmdCancel = makeButton(content, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), QRect(90, 270, 60, 20),
                           {.small = true});
    connect(cmdCancel, &QPushButton::clicked, this, &wdwShowValues::cmdCancel_Action);
}

void wdwShowValues::lstValues_DoubleClick()
{
    PopulateSelectedValues();
}

bool wdwShowValues::lstValues_CellBackgroundPaint(QPainter *g, const QRect &cell, int row, int)
{
    g->fillRect(cell, ShowValues::rowBackground(row));
    return false;
}

bool wdwShowValues::lstValues_CompareRows(int row1, int row2, int column, int &result)
{
    if (SearchForm::tagGroup(currentTypeTag()) != SearchForm::TagGroup::Numeric)
        return false;
    const QTreeWidgetItem *first = lstValues->topLevelItem(row1);
    const QTreeWidgetItem *second = lstValues->topLevelItem(row2);
    if (!first || !second)
        return false;
    const double a = ShowValues::leadingNumber(first->text(column));
    const double b = ShowValues::leadingNumber(second->text(column));
    result = a > b ? 1 : -1;
    return true;
}

bool wdwShowValues::lstValues_HeaderPressed(int)
{
    // The click is left to the heading, which turns the sort direction and
    // has the list sorted (sortByHeading).
    return false;
}

void wdwShowValues::sortByHeading(int column, Qt::SortOrder order)
{
    // The pairwise comparison above answers -1 both ways for equal numbers;
    // the sort uses its strict form (smaller number first), which keeps
    // equal numbers in their order.
    const bool numeric = SearchForm::tagGroup(currentTypeTag()) == SearchForm::TagGroup::Numeric;
    lstValues->sortValues(column, order, numeric);
}

void wdwShowValues::cmdUseSelectedValues_Action()
{
    if (lstValues->selectionModel()->hasSelection())
        PopulateSelectedValues();
}

void wdwShowValues::cmdCancel_Action()
{
    close();
}

ColumnTypeTag wdwShowValues::currentTypeTag() const
{
    const QComboBox *fields = m_source.fieldList;
    return fields ? SearchForm::chosenFieldTypeTag(fields) : ColumnTypeTag::Null;
}

void wdwShowValues::Event_Open()
{
    // Listed as far as it goes: a refusal below leaves the window to be shown as it is.
    m_listed = true;
    const modCommon::FailureMessage failed{modCommon::Wording::SentenceThenCause, kShowValuesFailed};
    if (!m_source.fieldList) {
        modCommon::ShowFailure(Outcome::failed(ResultNilObject, QString()), failed, this);
        return;
    }
    const QString field = m_source.fieldList->currentText();
    const FormState &form = m_source.form;

    // With "Match ALL" the other rows narrow the list; the rows on this
    // field never do (the builder leaves them out).
    QString whereClause;
    if (form.matchAll) {
        // A narrowing row the builder leaves out (a range with one bound,
        // a number that is not one) would narrow nothing, and the list
        // would pass for the narrowed one.
        if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::criteriaRefusal(form, field)) {
            lstValues->setHeaderLabels({field});
            modCommon::ShowMessage(refused->text, refused->icon, QStringLiteral("Show Values"), m_source.window);
            return;
        }
        whereClause = QueryBuilder::generate(form, field).whereClause;
    }
    const ColumnTypeTag tag = currentTypeTag();
    // The heading stands even when the listing fails.
    lstValues->setHeaderLabels({field});

    DistinctValues::Request request;
    request.details = m_source.connection;
    request.schemaName = form.schemaName;
    request.tableViewName = form.tableViewName;
    request.field = field;
    request.typeTag = tag;
    request.unrounded = m_source.fieldList->currentIndex() >= 0
        && m_source.fieldList->currentData(SearchForm::UnroundedFieldRole).toBool();
    request.whereClause = whereClause;
    request.limit = App::instance()->QueryLimit;
    // Listed on a thread of its own under the status window, with Stop: the
    // statement can take long, or wait on a server that never answers.
    struct Answer {
        Outcome outcome;
        QList<QStringList> runs;
    };
    m_listed = false;
    readUnderStatusWindow<Answer>(
        this, m_source.window, QStringLiteral("Listing values."),
        [request](const std::shared_ptr<ConnectionInterrupter> &interrupter) {
            Answer read;
            read.outcome = DistinctValues::list(
                request, [&read](const QStringList &values) { read.runs << values; }, interrupter);
            return read;
        },
        [this, failed](std::optional<Answer> answer) {
            if (!answer) {
                // Stopped: nothing of it is shown, the window included.
                if (theInstance() == this)
                    theInstance() = nullptr;
                deleteLater();
                return;
            }
            // In runs, as they were read: the window repaints between them.
            const QPointer<wdwShowValues> self(this);
            {
                LongStep yield;
                for (const QStringList &run : std::as_const(answer->runs)) {
                    lstValues->addValues(run);
                    yield();
                    if (!self)
                        return;
                }
            }
            modCommon::ShowFailure(answer->outcome, failed, this);
            if (!self)
                return;
            m_listed = true;
            if (m_showWhenListed)
                show();
        });
}

void wdwShowValues::showOnceListed()
{
    if (m_listed)
        show();
    else
        m_showWhenListed = true;
}

void wdwShowValues::PopulateSelectedValues()
{
    QList<int> selected;
    for (const QModelIndex &index : lstValues->selectionModel()->selectedRows(0))
        selected << index.row();
    if (m_source.valueField && !selected.isEmpty()) {
        // List order, whatever order the rows were selected in.
        std::sort(selected.begin(), selected.end());
        QStringList picked;
        LongStep yield;
        for (const int r : std::as_const(selected)) {
            picked << lstValues->valueAt(r);
            yield();
        }
        // Written once, as a long selection would otherwise rewrite an ever
        // longer text for every value; a value holding a comma is quoted, so
        // that the list reads it back as one value.
        QLineEdit *valueField = m_source.valueField;
        valueField->setText(ValueList::appendPicked(valueField->text(), picked));
    }
    close();
}

void wdwShowValues::closeEvent(QCloseEvent *event)
{
    // Closed means gone: the next request makes a new window and lists anew,
    // even before this one is deleted.
    if (theInstance() == this)
        theInstance() = nullptr;
    QWidget::closeEvent(event);
}
