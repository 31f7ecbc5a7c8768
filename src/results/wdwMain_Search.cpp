// The Search command and the results list on the main window: the form read
// once, the checks, the capped statement from the query builder, the search
// run, and what the list, the record-count label and the status window do
// while it fills.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "platform/Outcome.h"
#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/QueryBuilder.h"
#include "core/results/SearchRun.h"
#include "mainwindow/StatusWindowWait.h"
#include "core/results/DisplayResultsThread.h"
#include "results/ResultsList.h"
#include "results/wdwExportResults.h"
#include "core/results/ResultsModel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace {

const char kDoubleClickAt[] = "palomirDoubleClickAt";

// Remembers where the last double-click in the list's viewport landed, so
// that the double-click handler takes the cell under the pointer of that
// click, whatever the selection.
class DoubleClickPoint : public QObject {
public:
    explicit DoubleClickPoint(QWidget *viewport) : QObject(viewport) { viewport->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            watched->setProperty(kDoubleClickAt, static_cast<QMouseEvent *>(event)->position().toPoint());
        return false;
    }
};

// The search's wait under the status window: from the search's start until
// its results thread has ended (or the window has gone, taking it along).
class SearchWait : public QObject {
public:
    SearchWait(wdwMain *window, std::function<void()> stop)
        : QObject(window), m_wait(window, QStringLiteral("Displaying search results."), std::move(stop))
    {
    }

private:
    StatusWindowWait m_wait;
};

QPointer<SearchWait> &searchWait()
{
    static QPointer<SearchWait> wait;
    return wait;
}

void hideStatus()
{
    delete searchWait().data();
}

// Shown before the connection is made, so that Stop reaches the search
// while it connects and while the statement runs.
void showStatusForResults(wdwMain *window)
{
    hideStatus();
    const QPointer<wdwMain> self(window);
    searchWait() = new SearchWait(window, [self] {
        // The results thread ends, which interrupts its statement; its end
        // ends the wait.
        if (DisplayResultsThread *drt = self ? self->DRT() : nullptr)
            drt->Terminate();
    });
}

// A failed search says why under its one sentence.
modCommon::FailureMessage displayError()
{
    return {modCommon::Wording::SentenceThenCause, ResultsList::displayErrorText()};
}

// The failed search's message, shown once the event at hand has been
// handled (a fill that has let go, a heading click that has returned).
void showDisplayErrorLater(QWidget *window, const Outcome &failure)
{
    QMetaObject::invokeMethod(
        window, [window, failure] { modCommon::ShowFailure(failure, displayError(), window); },
        Qt::QueuedConnection);
}

} // namespace

void wdwMain::SetUpResultsList()
{
    lstResultsModel = new ResultsModel(this);
    // Numeric and money columns sort by value; the type is the display field's.
    lstResultsModel->setColumnTypeLookup([this](const QString &heading) { return ColumnType(heading); });
    ResultsList::configureView(lstResults);
    lstResults->setModel(lstResultsModel);
    ResultsList::finishFill(lstResults);
    new DoubleClickPoint(lstResults->viewport());
    // Export writes the list as it stands when the user exports, nested in
    // the catalogue levels this window shows (whether or not it is on screen).
    wdwExportResults::setSource({
        .window = this,
        .rows = [this] { return static_cast<const QAbstractItemModel *>(lstResults->model()); },
        .columnType = [this](const QString &heading) { return ColumnType(heading); },
        .nesting = [this] {
            return ExportWriters::XmlNesting{.databaseListShown = lstDatabaseNames->isVisibleTo(this),
                                             .schemaListShown = lstSchemaNames->isVisibleTo(this),
                                             .databaseName = m_selection.database,
                                             .schemaName = m_selection.schema,
                                             .tableName = m_selection.tableView};
        },
    });
    connect(lstResultsModel, &ResultsModel::sortFailed, this, [this] {
        // The rows kept their order: so does the heading's mark. Told as a
        // fill's failure is.
        ResultsList::markSortedColumn(lstResults);
        showDisplayErrorLater(this, lstResultsModel->sortOutcome());
    });

    m_searchRun = new SearchRun(lstResultsModel, this);
    connect(m_searchRun, &SearchRun::started, this, [this](SearchRun::Start how) { searchStarted(int(how)); });
    connect(m_searchRun, &SearchRun::opened, this, [this] {
        ResultsList::applyColumnWidths(lstResults);
        lblRecordCount->setText(ResultsList::recordCountText(0));
    });
    connect(m_searchRun, &SearchRun::rowsAdded, this,
            [this](qint64 total) { lblRecordCount->setText(ResultsList::recordCountText(total)); });
    connect(m_searchRun, &SearchRun::finished, this,
            [this](qint64 rows, DisplayResultsThread::EndReason reason, const Outcome &failure) {
                // Every end, Stop and failure included, gives the window back.
                hideStatus();
                ResultsList::finishFill(lstResults);
                if (reason == DisplayResultsThread::EndReason::ReadFailed) {
                    // The rows read so far stay, and the count says they are not all.
                    lblRecordCount->setText(ResultsList::incompleteRecordCountText(rows));
                    lblRecordCount->resize(std::max(lblRecordCount->width(), lblRecordCount->sizeHint().width()),
                                           lblRecordCount->height());
                    showDisplayErrorLater(this, failure);
                } else if (reason != DisplayResultsThread::EndReason::NotOpened) {
                    lblRecordCount->setText(ResultsList::recordCountText(rows));
                }
            });
}

DisplayResultsThread *wdwMain::DRT() const
{
    return m_searchRun ? m_searchRun->thread() : nullptr;
}

void wdwMain::cmdSearch_Action()
{
    // The form is read once; the checks and the statement both take that reading.
    const FormState form = CurrentFormState();
    if (ValidateCriteriaDisplaySortOrder(form) != 0)
        return;
    const QString statement = QueryBuilder::searchStatement(form, App::instance()->QueryLimit);
    if (statement.isEmpty())
        return;
    // A start that fails later is told by the search run (see SetUpResultsList).
    if (const int started = ShowResults(statement, connectionDetails()); started != ResultOk)
        searchDidNotStart(started);
}

void wdwMain::searchDidNotStart(int code)
{
    // The run keeps why its start failed; a missing control has no more to say.
    const Outcome failure = m_searchRun && m_searchRun->failure().code == code
        ? m_searchRun->failure()
        : Outcome::failed(static_cast<ResultCode>(code), QString());
    modCommon::ShowFailure(failure, displayError(), this);
    tabQuerySearch->setCurrentIndex(PageCriteria);
}

int wdwMain::ShowResults(const QString &statement, const ConnectionDetails &details)
{
    if (!lstResults || !lstResultsModel || !m_searchRun || !tabQuerySearch || !lblRecordCount
        || !lblInstructions[2])
        return ResultNilObject;

    // A search still filling the list ends, with all the rows it read,
    // before the list is emptied: none of its rows reach the new list.
    // Its statement is interrupted, so this never waits on the server.
    m_searchRun->stopAndWait();

    lstResults->hide();
    // The columns stay until the statement has returned: a search that
    // does not start leaves those of the search before.
    lstResultsModel->clearRows();
    repaint();
    lstResults->setHeaderHidden(true);
    lstResults->setHeaderHidden(false);
    tabQuerySearch->setCurrentIndex(PageResults);
    showStatusForResults(this);

    // Connected and run off the window's thread; the list is shown once the
    // statement has run (searchStarted).
    const ConnectionTarget target =
        ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, details);
    m_searchRun->start(target, statement);
    return ResultOk;
}

void wdwMain::searchStarted(int how)
{
    switch (SearchRun::Start(how)) {
    case SearchRun::Start::Opened:
        break;
    case SearchRun::Start::Stopped:
        // An ended search with no rows, not a failure; the headings of
        // the search before do not belong to it.
        lstResultsModel->clear();
        break;
    case SearchRun::Start::NotOpened:
        hideStatus();
        searchDidNotStart(m_searchRun->failure().code);
        return;
    }
    lblRecordCount->show();
    lblInstructions[2]->show();
    lstResults->show();
    lstResults->horizontalScrollBar()->setValue(0);
}

void wdwMain::ClearResults()
{
    // Never waits long: the statement is interrupted on the server.
    if (m_searchRun)
        m_searchRun->stopAndWait();
    lstResults->hide();
    // The headings and columns stay until the next search sets them.
    if (lstResultsModel)
        lstResultsModel->clearRows();
}

void wdwMain::EndSearch()
{
    if (!m_searchRun)
        return;
    m_searchRun->end();
    hideStatus();
}

void wdwMain::lstResults_DoubleClick()
{
    const QPoint at = lstResults->viewport()->property(kDoubleClickAt).toPoint();
    // No cell under the pointer (below the last row, right of the last column): nothing.
    ResultsList::showCellDetail(lstResults->indexAt(at), this);
}

bool wdwMain::lstResults_HeaderPressed(int)
{
    // The list sorts by the clicked column itself, through the model.
    return false;
}
