// A search that does not start and a search form that cannot be set up say
// why, the window's sentence first and the cause on a line of its own, also
// when the server takes the login and never answers (the other failures are
// told by the tests of the search, the form and Stop).
#include "mainwindow/MainWindowTestSupport.h"

#include "platform/BackgroundThreads.h"
#include "testsupport/WaitProbes.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

enum class Action { SetUp, Search };

const QString kSetUpFailed = QStringLiteral("An error occurred trying to set up search form.");
const QString kSearchFailed = QStringLiteral("An error occurred trying to display results.");

} // namespace

Q_DECLARE_METATYPE(Action)

class TestWindowCauses : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase();
    void cleanup();
    void silentServerIsNamed_data();
    void silentServerIsNamed();

private:
    QString schemaOf(const QString &type) const
    {
        return type == QLatin1String("PostgreSQL") ? QStringLiteral("public") : QString();
    }
    QString m_type;
    QString m_table;
};

void TestWindowCauses::cleanupTestCase()
{
    // The logins to the silent server end by themselves, within their timeout.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

void TestWindowCauses::cleanup()
{
    if (!m_table.isEmpty())
        runOn(m_type, QString(), {QStringLiteral("drop table if exists %1").arg(m_table)});
    m_table.clear();
}

void TestWindowCauses::silentServerIsNamed_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cause"); // a part of the login's failure text
    // The login's own bound ends both kinds' logins, and names itself.
    const QString timedOut = QStringLiteral("timed out after 10 seconds");
    for (const Action action : {Action::SetUp, Action::Search}) {
        const char *name = action == Action::SetUp ? "set-up" : "search";
        QTest::addRow("%s, PostgreSQL", name) << action << "PostgreSQL" << timedOut;
        QTest::addRow("%s, MySQL", name) << action << "MySQL" << timedOut;
    }
}

void TestWindowCauses::silentServerIsNamed()
{
    QFETCH(Action, action);
    QFETCH(QString, type);
    QFETCH(QString, cause);
    REQUIRE_SERVER(type);

    m_type = type;
    m_table = uniqueName(QStringLiteral("causes"));
    QVERIFY(runOn(type, QString(), {QStringLiteral("create table %1 (id integer, name varchar(20))").arg(m_table)}));

    // Listed while the server answers; for the search, chosen and set up too.
    wdwMain *w = freshWindow();
    connectToServer(w, type);
    w->setDatabaseName(serverTarget(type).database);
    w->setSchemaName(schemaOf(type));
    w->PopulateListTablesViews(w->connectionDetails(), schemaOf(type));
    QVERIFY(waitsEnd());
    QTreeWidgetItem *row = rowNamed(w->lstTableViewNames, m_table);
    QVERIFY(row);
    MessageRecorder messages;
    if (action == Action::Search) {
        w->lstTableViewNames->setCurrentItem(row);
        QVERIFY(waitsEnd());
        QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
        QVERIFY(!w->popCriteriaFieldNames[0]->isHidden());
    }

    SilentServer silent;
    changeConnection(w, [&](ConnectionDetails &c) {
        c.host = QStringLiteral("127.0.0.1");
        c.port = silent.port();
    });
    if (action == Action::SetUp) {
        w->lstTableViewNames->setCurrentItem(row);
    } else {
        w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
        w->cmdSearch->click();
    }

    // The login gives up within its timeout, and says so.
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 1, kConnectGivesUpWithinMs);
    const RecordedMessage shown = messages.messages.first();
    const QString sentence = action == Action::SetUp ? kSetUpFailed : kSearchFailed;
    // libpq's own timeout, which it counts in whole seconds, may end the
    // last try a moment before the bound does (seen on a busy machine).
    QVERIFY2(sentenceThenCause(shown.message, sentence, cause)
                 || (type == QLatin1String("PostgreSQL")
                     && sentenceThenCause(shown.message, sentence, QStringLiteral("timeout expired"))),
             qPrintable(shown.message));
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QCOMPARE(shown.icon, 1);
    QCOMPARE(shown.parent, w);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QVERIFY(statusWindowHidden());
}

MAINWINDOW_TEST_MAIN(TestWindowCauses)
#include "tst_window_causes.moc"
