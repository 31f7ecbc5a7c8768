// Stop as the user meets it on the main window: the status window comes up
// with Search and its Stop ends the search in every phase, a new search and
// closing the window end the last one on the server too, a read that the
// server cuts off is a failure that the record count tells too, connecting
// shows a busy cursor, and the rows read at full contrast while they fill.
#include "stop/StopFixtures.h"

#include "mainwindow/MainWindowTestSupport.h"
#include "mainwindow/wdwLoading.h"
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <cmath>
#include <optional>

using namespace StopFixtures;
using MainWindowTest::resultsModel;
using EndReason = DisplayResultsThread::EndReason;

Q_DECLARE_METATYPE(StopFixtures::Phase)

namespace {

constexpr int StatusShowsWithinMs = 500;
// The Stop's let-go (half a second) and room for a loaded machine, where the
// window's own events wait their turn; a window that waited for its worker
// would wait out the 10-s login timeout of a connect.
constexpr int StatusHidesWithinMs = 5000;
constexpr int ServerStopsWithinMs = 2000;
const QString kErrorSentence = QStringLiteral("An error occurred trying to display results.");

bool statusShown()
{
    return wdwLoading::existing() && !wdwLoading::existing()->isHidden();
}

bool stopOffered()
{
    return statusShown() && !wdwLoading::existing()->cmdStop->isHidden();
}

// Search as the user presses it; act runs once while the search waits for
// its statement (or, for a quick one, right after), and has run when this
// returns.
void pressSearch(wdwMain *w, std::function<void()> act = {})
{
    bool acted = false;
    if (act)
        QTimer::singleShot(0, w, [&] {
            act();
            acted = true;
        });
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    if (act && !QTest::qWaitFor([&] { return acted; }, 60000))
        qWarning("the search's act did not run");
}

void sortById(wdwMain *w)
{
    QTreeWidgetItem *id = MainWindowTest::rowNamed(w->lstAvailableSortFields, QStringLiteral("id"));
    QVERIFY(id);
    w->lstAvailableSortFields->clearSelection();
    id->setSelected(true);
    w->AddSortField();
}


} // namespace

class TestStopWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stopFromTheStatusWindow_data();
    void stopFromTheStatusWindow();
    void newSearchAndClosingEndTheLastOne_data();
    void newSearchAndClosingEndTheLastOne();
    void readCutOffByTheServerIsAFailure_data();
    void readCutOffByTheServerIsAFailure();
    void rowsLegibleWhileFilling();
    void connectingShowsBusyCursor();

private:
    wdwMain *chooseSlow(const QString &type)
    {
        wdwMain *w = MainWindowTest::openTable(type, listedName(slowName(type)), m_file, pgSchema());
        return w && w->cmdSearch->isEnabled() ? w : nullptr;
    }

    SlowDatabases m_databases;
    QString m_file;
    std::optional<TestSupport::MessageRecorder> m_unexpected;
};

void TestStopWindow::initTestCase()
{
    QVERIFY(m_databases.make());
    m_file = m_databases.sqliteFile();
}

void TestStopWindow::cleanupTestCase()
{
    m_databases.dropAll();
}

void TestStopWindow::init()
{
    m_unexpected.emplace();
}

void TestStopWindow::cleanup()
{
    if (wdwMain *w = wdwMain::existing())
        w->EndSearch();
    QStringList shown;
    for (const TestSupport::RecordedMessage &m : m_unexpected->messages)
        shown << m.title + QStringLiteral(": ") + m.message;
    m_unexpected.reset();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
}

void TestStopWindow::stopFromTheStatusWindow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Phase>("phase");
    for (const char *type : {"SQLite", "PostgreSQL", "MySQL"}) {
        QTest::addRow("%s executing", type) << type << Phase::Executing;
        QTest::addRow("%s filling", type) << type << Phase::Filling;
    }
    QTest::newRow("PostgreSQL connecting") << "PostgreSQL" << Phase::Connecting;
    QTest::newRow("MySQL connecting") << "MySQL" << Phase::Connecting;
}

void TestStopWindow::stopFromTheStatusWindow()
{
    QFETCH(QString, type);
    QFETCH(Phase, phase);
    REQUIRE_STOP_DATABASE(type);
    wdwMain *w = chooseSlow(type);
    QVERIFY(w);
    if (phase == Phase::Executing)
        sortById(w); // every slow row before the first
    SilentServer silent;
    if (phase == Phase::Connecting) {
        MainWindowTest::changeConnection(w, [&](ConnectionDetails &c) {
            c.host = QStringLiteral("127.0.0.1");
            c.port = silent.port();
        });
    }
    Monitor monitor(type, m_file);
    monitor.takeBaseline();
    // As a search before would leave them.
    QVERIFY(resultsModel(w)->setHeadings(resultsModel(w)->generation(), {QStringLiteral("left over")}));

    bool shownAtOnce = false, reached = false, hidden = false;
    pressSearch(w, [&] {
        // The first thing the event loop does after Search: the window is up.
        shownAtOnce = QTest::qWaitFor(stopOffered, StatusShowsWithinMs);
        if (phase == Phase::Filling)
            return;
        reached = phase == Phase::Connecting ? QTest::qWaitFor([&] { return silent.reached(); }, 10000)
                                             : QTest::qWaitFor([&] { return monitor.statementRuns(); }, 10000);
        wdwLoading::existing()->cmdStop->click();
        hidden = QTest::qWaitFor([] { return !statusShown(); }, StatusHidesWithinMs);
    });
    QVERIFY(shownAtOnce);
    if (phase == Phase::Filling) {
        QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 20000));
        // Rows show while the server still produces more.
        QVERIFY(monitor.statementRuns());
        QVERIFY(stopOffered());
        wdwLoading::existing()->cmdStop->click();
        QVERIFY(QTest::qWaitFor([] { return !statusShown(); }, StatusHidesWithinMs));
    } else {
        QVERIFY(reached);
        QVERIFY(hidden);
    }

    // An ended search, not a failure: the Results page with what came.
    QVERIFY(w->DRT() && w->DRT()->isFinished());
    QCOMPARE(w->DRT()->endReason(), EndReason::Stopped);
    const int rows = resultsModel(w)->rowCount();
    if (phase == Phase::Filling) {
        QVERIFY2(rows > 0 && rows < SlowRows, qPrintable(QString::number(rows)));
        QVERIFY(TestSupport::consecutiveFromOne(*resultsModel(w)));
    } else {
        QCOMPARE(rows, 0);
        QVERIFY(!resultsModel(w)->headings().contains(QStringLiteral("left over")));
    }
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying %1 row(s).").arg(rows));
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QVERIFY(!w->lstResults->isHidden());
    QVERIFY(m_unexpected->messages.isEmpty());
    if (phase != Phase::Connecting)
        QVERIFY2(QTest::qWaitFor([&] { return monitor.searchGone(); }, ServerStopsWithinMs),
                 "the statement still runs on the server");
}

void TestStopWindow::newSearchAndClosingEndTheLastOne_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("closing");
    for (const char *type : {"SQLite", "PostgreSQL", "MySQL"}) {
        QTest::addRow("%s new search", type) << type << false;
        QTest::addRow("%s closing", type) << type << true;
    }
}

void TestStopWindow::newSearchAndClosingEndTheLastOne()
{
    QFETCH(QString, type);
    QFETCH(bool, closing);
    REQUIRE_STOP_DATABASE(type);
    wdwMain *w = chooseSlow(type);
    QVERIFY(w);
    Monitor monitor(type, m_file);
    monitor.takeBaseline();

    if (closing) {
        // While the statement runs, before any row: the status window is up,
        // and the window closes anyway (the program quits).
        sortById(w);
        bool reached = false;
        pressSearch(w, [&] {
            reached = QTest::qWaitFor([&] { return monitor.statementRuns(); }, 10000);
            w->close();
        });
        QVERIFY(reached);
        QVERIFY(!w->DRT());
        QVERIFY(MainWindowTest::statusWindowHidden());
    } else {
        pressSearch(w);
        QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 20000));
        QPointer<DisplayResultsThread> older = w->DRT();
        QSignalSpy olderFinished(older.data(), &DisplayResultsThread::Finished);
        // Started from code: the status window holds the user's input.
        QCOMPARE(w->ShowResults(QStringLiteral("select id from %1 where id = 7").arg(rowsName(type)),
                                w->connectionDetails()),
                 0);
        // The older search was stopped, not waited for to its end.
        QCOMPARE(olderFinished.count(), 1);
        QCOMPARE(olderFinished.at(0).at(1).value<EndReason>(), EndReason::Stopped);
        QVERIFY(olderFinished.at(0).at(0).toLongLong() < SlowRows);
        QTRY_VERIFY(!older); // released once the new search has started
        QVERIFY(QTest::qWaitFor([w] { return w->DRT()->isFinished(); }, 20000));
        QCOMPARE(resultsModel(w)->rowCount(), 1);
        QCOMPARE(resultsModel(w)->cellText(0, 0), QStringLiteral("7"));
        QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying 1 row(s)."));
    }
    QVERIFY2(QTest::qWaitFor([&] { return monitor.searchGone(); }, ServerStopsWithinMs),
             "the last search still runs on the server");
}

void TestStopWindow::readCutOffByTheServerIsAFailure_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("kill");
    QTest::addColumn<QString>("cause"); // a part of the server's text
    QTest::newRow("MySQL, KILL QUERY") << "MySQL" << "kill query %1" << "interrupted";
    QTest::newRow("MySQL, KILL connection") << "MySQL" << "kill %1" << "Lost connection";
    QTest::newRow("PostgreSQL, cancelled") << "PostgreSQL" << "select pg_cancel_backend(%1)"
                                           << "canceling statement due to user request";
}

// An administrator ends the statement while its rows come in: the rows so
// far stay, and the search says it failed, and why; it never passes for a
// complete result.
void TestStopWindow::readCutOffByTheServerIsAFailure()
{
    QFETCH(QString, type);
    QFETCH(QString, kill);
    QFETCH(QString, cause);
    REQUIRE_SERVER(type);
    TestSupport::MessageRecorder messages;
    wdwMain *w = chooseSlow(type);
    QVERIFY(w);
    Monitor monitor(type, m_file);
    pressSearch(w);
    QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 20000));
    const QString session = monitor.sessionId();
    QVERIFY(!session.isEmpty());
    const Outcome killed = monitor.admin().Execute(kill.arg(session));
    QVERIFY2(killed, qPrintable(killed.text));

    QVERIFY(QTest::qWaitFor([w] { return w->DRT()->isFinished(); }, 20000));
    QCOMPARE(w->DRT()->endReason(), EndReason::ReadFailed);
    QTRY_COMPARE(messages.messages.size(), 1);
    const QString shown = messages.messages[0].message;
    QVERIFY2(TestSupport::sentenceThenCause(shown, kErrorSentence, cause), qPrintable(shown));
    QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
    const int rows = resultsModel(w)->rowCount();
    QVERIFY2(rows > 0 && rows < SlowRows, qPrintable(QString::number(rows)));
    QVERIFY(TestSupport::consecutiveFromOne(*resultsModel(w)));
    // The count says the list is not all there, in words that fit its label.
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying %1 row(s); the rest could not be read.").arg(rows));
    QVERIFY(w->lblRecordCount->width() >= w->lblRecordCount->sizeHint().width());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QVERIFY(MainWindowTest::statusWindowHidden());
}

namespace {
// WCAG's relative luminance of a colour, and the contrast of two.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

// The list fills under the status window, which holds every input; its rows
// are read meanwhile, so they draw as they do after the fill.
void TestStopWindow::rowsLegibleWhileFilling()
{
    wdwMain *w = chooseSlow(QStringLiteral("SQLite"));
    QVERIFY(w);
    pressSearch(w);
    QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 20000));
    QVERIFY(!w->DRT()->isFinished());
    // The first row's first cell: its background, and its darkest pixel, the text's.
    const QRect cell = w->lstResults->visualRect(resultsModel(w)->index(0, 0));
    const QImage shown = w->lstResults->viewport()->grab().toImage();
    const QColor background = shown.pixelColor(cell.topLeft() + QPoint(1, 1));
    QColor text = background;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right() && x < shown.width(); ++x)
            if (luminance(shown.pixelColor(x, y)) < luminance(text))
                text = shown.pixelColor(x, y);
    QVERIFY2(contrast(text, background) >= 4.5,
             qPrintable(QStringLiteral("text %1 on %2: %3:1 while the list fills")
                            .arg(text.name(), background.name())
                            .arg(contrast(text, background), 0, 'f', 1)));
    w->EndSearch();
}

void TestStopWindow::connectingShowsBusyCursor()
{
    // The application object's hook, watched: the cursor while the
    // interface waits for a connect, and after.
    const auto installed = DatabaseConnection::connectWait;
    QVERIFY(installed);
    QList<int> cursors;
    DatabaseConnection::connectWait = [&](bool waiting) {
        installed(waiting);
        const QCursor *c = QGuiApplication::overrideCursor();
        cursors << (c ? int(c->shape()) : -1);
    };
    const auto conn = ConnectionRecipe::openFile(m_file);
    DatabaseConnection::connectWait = installed;
    QVERIFY(conn->isConnected());
    QCOMPARE(cursors, (QList<int>{int(Qt::WaitCursor), -1}));
}

MAINWINDOW_TEST_MAIN(TestStopWindow)
#include "tst_stop_window.moc"
