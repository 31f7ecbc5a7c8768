// The Search command and the results list on the main window: the checks,
// the statement with its row cap, starting the results thread, and what the
// list, the record-count label and the status window do while it fills.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/connections/ConnectionRecipe.h"
#include "mainwindow/wdwLoading.h"
#include "core/results/DisplayResultsThread.h"
#include "results/ResultsList.h"
#include "core/results/ResultsModel.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>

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

void showStatusForResults()
{
    wdwLoading *status = wdwLoading::instance();
    status->cmdStop->setVisible(true);
    status->setHeight(100);
    status->txtStatus->setText(QStringLiteral("Displaying search results."));
    status->show();
}

void hideStatus()
{
    if (wdwLoading *status = wdwLoading::existing())
        status->hide();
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
}

void wdwMain::cmdSearch_Action()
{
    if (ValidateCriteriaDisplaySortOrder() != 0)
        return;
    QString sql, whereClause, countSQL, description;
    GenerateQueries(sql, whereClause, countSQL, description, QString());
    if (sql.isEmpty())
        return;
    sql = ResultsList::addRowCap(sql, DatabaseType, App::instance()->QueryLimit);
    const int result = ShowResults(sql, DatabaseType, Host, Port, Username, Password, DatabaseName, DatabaseFile);
    if (result != ResultsList::ResultsOk) {
        modCommon::ShowMessage(ResultsList::displayErrorText(), modCommon::IconCaution, QStringLiteral("Error"), this);
        tabQuerySearch->setCurrentIndex(PageCriteria);
    }
}

int wdwMain::ShowResults(const QString &statement, const QString &databaseType, const QString &host,
                         const QString &port, const QString &username, const QString &password,
                         const QString &databaseName, const QString &databaseFile)
{
    try {
        if (!lstResults || !lstResultsModel || !tabQuerySearch || !lblRecordCount || !lblInstructions[2])
            return ResultsList::ResultsNilObject;

        // A search still filling the list ends, with all the rows it read,
        // before the list is emptied: none of its rows reach the new list.
        if (DRT)
            DRT->StopAndWait();

        lstResults->hide();
        lstResultsModel->clear();
        repaint();
        lstResults->setHeaderHidden(true);
        lstResults->setHeaderHidden(false);
        tabQuerySearch->setCurrentIndex(PageResults);

        // With the system's own login on SQL Server no user name or password is given.
        const bool systemLogin = WindowsAuthentication && databaseType == QLatin1String("SQL Server");
        const ConnectionTarget target = ConnectionRecipe::target(
            ConnectionRecipe::Purpose::DatabaseWork, databaseType, host, port, systemLogin ? QString() : username,
            systemLogin ? QString() : password, databaseName, databaseFile);

        DisplayResultsThread *previous = DRT;
        QPointer<DisplayResultsThread> fill = new DisplayResultsThread(target, statement, lstResultsModel, this);
        DisplayResultsThread *const f = fill;
        // Stop reaches the thread of this search from the moment it runs.
        DRT = f;

        connect(f, &DisplayResultsThread::Opened, this, [this, f] {
            if (f != DRT)
                return;
            ResultsList::applyColumnWidths(lstResults);
            lblRecordCount->setText(ResultsList::recordCountText(0));
            showStatusForResults();
        });
        connect(f, &DisplayResultsThread::RowsAdded, this, [this, f](qint64 total) {
            if (f == DRT)
                lblRecordCount->setText(ResultsList::recordCountText(total));
        });
        connect(f, &DisplayResultsThread::Finished, this,
                [this, f](qint64 rows, DisplayResultsThread::EndReason reason) {
                    if (f != DRT)
                        return;
                    // Every end, Stop and failure included, gives the window back.
                    hideStatus();
                    ResultsList::finishFill(lstResults);
                    if (reason != DisplayResultsThread::EndReason::NotOpened)
                        lblRecordCount->setText(ResultsList::recordCountText(rows));
                    if (reason == DisplayResultsThread::EndReason::ReadFailed) {
                        // The rows read so far stay; told once the fill has let go.
                        QMetaObject::invokeMethod(
                            this,
                            [this] {
                                modCommon::ShowMessage(ResultsList::displayErrorText(), modCommon::IconCaution,
                                                       QStringLiteral("Error"), this);
                            },
                            Qt::QueuedConnection);
                    }
                });

        f->Run();
        const bool opened = f->WaitUntilOpened();
        if (!fill) {
            // The window closed while the connection was being made; there
            // is nothing left to show or to report.
            return ResultsList::ResultsOk;
        }
        if (!opened) {
            DRT = previous;
            delete f;
            hideStatus();
            return ResultsList::ResultsNotConnected;
        }
        delete previous;

        lblRecordCount->show();
        lblInstructions[2]->show();
        lstResults->show();
        lstResults->horizontalScrollBar()->setValue(0);
        return ResultsList::ResultsOk;
    } catch (const std::exception &) {
        return ResultsList::ResultsError;
    }
}

void wdwMain::ClearResults()
{
    if (DRT)
        DRT->StopAndWait();
    lstResults->hide();
    // The headings and columns stay until the next search sets them.
    if (lstResultsModel)
        lstResultsModel->clearRows();
}

void wdwMain::EndSearch()
{
    if (!DRT)
        return;
    DRT->StopAndWait();
    delete DRT;
    DRT = nullptr;
    hideStatus();
}

void wdwMain::lstResults_DoubleClick()
{
    const QPoint at = lstResults->viewport()->property(kDoubleClickAt).toPoint();
    // No cell under the pointer (below the last row, right of the last column): nothing.
    ResultsList::showCellDetail(lstResults->indexAt(at));
}

bool wdwMain::lstResults_HeaderPressed(int)
{
    // The list sorts by the clicked column itself, through the model.
    return false;
}
