// Every wait on a server runs off the window's thread under the status
// window: choosing a table (the search form's set-up), Estimate and Show
// Values against a server that takes the connection and never answers start
// their work and return, show the status window with its Stop, and a Stop
// ends them at once with nothing shown after it (a stopped Show Values
// sheet is never shown, and goes). The status window's Stop
// calls what the wait handed it, and nothing once that wait has ended.
#include "mainwindow/MainWindowTestSupport.h"

#include "mainwindow/StatusWindowWait.h"
#include "mainwindow/wdwLoading.h"
#include "platform/BackgroundThreads.h"
#include "results/wdwShowValues.h"
#include "ui/WaitState.h"
#include "testsupport/WaitProbes.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <optional>

using TestSupport::Heartbeat;
using TestSupport::SilentServer;

namespace {

// The window must answer within this while the wait runs.
constexpr qint64 AnswersWithinMs = 1000;
// Stop ends the user's wait within this.
constexpr qint64 StopEndsWaitWithinMs = 500;
// When Stop is pressed: well into the login, well short of its timeout.
constexpr int StopAfterMs = 1500;

enum class Action { ChooseTable, Estimate, ShowValues };

} // namespace

Q_DECLARE_METATYPE(Action)

class TestWaitsWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void waitAnswersAndStops_data();
    void waitAnswersAndStops();
    void stopCallsWhatTheWaitHanded();
};

void TestWaitsWindow::cleanupTestCase()
{
    // Stopped logins end by themselves, well within their timeout.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

void TestWaitsWindow::waitAnswersAndStops_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("statusText");
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        QTest::addRow("%s table choice", type) << type << Action::ChooseTable << "Setting up search form.";
        QTest::addRow("%s estimate", type) << type << Action::Estimate << "Estimating query.";
        QTest::addRow("%s show values", type) << type << Action::ShowValues << "Listing values.";
    }
}

void TestWaitsWindow::waitAnswersAndStops()
{
    QFETCH(QString, type);
    QFETCH(Action, action);
    QFETCH(QString, statusText);
    TestSupport::MessageRecorder messages;
    SilentServer silent;
    wdwMain *w = MainWindowTest::freshWindow();
    w->setConnection({.kind = databaseKindOf(type),
                      .host = QStringLiteral("127.0.0.1"),
                      .port = silent.port(),
                      .username = QStringLiteral("u"),
                      .password = QStringLiteral("p")});
    w->setDatabaseName(QStringLiteral("d"));

    std::optional<Heartbeat> heartbeat;
    heartbeat.emplace();
    qint64 longestGap = -1;
    QString statusSeen;
    bool waitMarked = false;
    QElapsedTimer sinceStop;
    QTimer stopLater;
    stopLater.setSingleShot(true);
    connect(&stopLater, &QTimer::timeout, this, [&] {
        longestGap = heartbeat->longestGap();
        heartbeat.reset();
        wdwLoading *status = wdwLoading::existing();
        if (!status || status->isHidden() || status->cmdStop->isHidden())
            return; // the action ends by itself, failing the test
        statusSeen = status->txtStatus->text();
        waitMarked = WaitState::running();
        sinceStop.start();
        status->cmdStop->click();
    });
    stopLater.start(StopAfterMs);

    // Each action starts its wait and returns; the wait ends with the Stop.
    qint64 afterStop = -1;
    const QMetaObject::Connection ends =
        connect(WaitState::instance(), &WaitState::runningChanged, this, [&](bool running) {
            if (!running && sinceStop.isValid() && afterStop < 0)
                afterStop = sinceStop.elapsed();
        });
    QComboBox fields;
    fields.addItem(QStringLiteral("name"));
    QLineEdit valueField;
    switch (action) {
    case Action::ChooseTable: {
        auto *table = new QTreeWidgetItem(w->lstTableViewNames, {QStringLiteral("t")});
        w->lstTableViewNames->setCurrentItem(table);
        break;
    }
    case Action::Estimate:
        w->EstimateQuery();
        break;
    case Action::ShowValues: {
        ShowValuesSource source{.window = w, .form = w->CurrentFormState(), .connection = w->connectionDetails()};
        source.fieldList = &fields;
        source.valueField = &valueField;
        source.form.tableViewName = QStringLiteral("t");
        QVERIFY(wdwShowValues::instance(source));
        break;
    }
    }
    QVERIFY(TestSupport::waitsEnd());
    disconnect(ends);
    if (heartbeat)
        longestGap = heartbeat->longestGap();

    QVERIFY2(longestGap >= 0 && longestGap < AnswersWithinMs,
             qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
    QCOMPARE(statusSeen, statusText);
    QVERIFY(waitMarked);
    QVERIFY2(afterStop >= 0 && afterStop < StopEndsWaitWithinMs,
             qPrintable(QStringLiteral("the wait went on for %1 ms after Stop").arg(afterStop)));
    QVERIFY(!WaitState::running());
    QVERIFY(MainWindowTest::statusWindowHidden());

    // Nothing of the stopped wait is shown, then or later.
    QTest::qWait(200);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
    QVERIFY(!wdwShowValues::existing());
    QVERIFY(w->popCriteriaFieldNames[0]->isHidden());
    QCOMPARE(w->popCriteriaFieldNames[0]->count(), 0);
}

void TestWaitsWindow::stopCallsWhatTheWaitHanded()
{
    wdwMain *w = MainWindowTest::freshWindow();
    int stops = 0;
    QPointer<wdwLoading> status;
    {
        const StatusWindowWait wait(w, QStringLiteral("Waiting."), [&stops] { ++stops; });
        status = wdwLoading::existing();
        QVERIFY(status && !status->isHidden());
        QVERIFY(WaitState::running());
        QCOMPARE(status->txtStatus->text(), QStringLiteral("Waiting."));
        QVERIFY(!status->cmdStop->isHidden());
        status->cmdStop->click();
        QCOMPARE(stops, 1);
    }
    QVERIFY(!WaitState::running());
    QVERIFY(MainWindowTest::statusWindowHidden());
    // The wait is over: its Stop is not called again.
    status->cmdStop_Action();
    QCOMPARE(stops, 1);

    // A wait that offers no Stop shows none, in the short window.
    {
        const StatusWindowWait wait(w, QStringLiteral("Quiet."), {});
        QVERIFY(status->cmdStop->isHidden());
        QCOMPARE(status->clientHeight(), 50);
    }
    QVERIFY(MainWindowTest::statusWindowHidden());
}

MAINWINDOW_TEST_MAIN(TestWaitsWindow)
#include "tst_waits_window.moc"
