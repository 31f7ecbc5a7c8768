// Logins as the windows see them.
//
// A name whose first address is ::1, where no test server listens, and
// whose second is the servers' 127.0.0.1: the connect dialog hands over and
// Test Connection says it succeeded, whatever failed at the first address.
// The program runs in a mount namespace of its own (the test runs as root,
// as CI does), with a hosts file of its own that names it.
//
// A server whose every packet comes late: Connect and Estimate end within
// the login's bound and say that it timed out. One that refuses the
// password a moment before the bound: Connect and Test Connection show its
// refusal.
//
// A connection that fails while its client library gives no text (the
// libraries' texts emptied by a preloaded library, in a child): every
// window that shows the failure says what failed, never an empty box.
#include "app/App.h"
#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "mainwindow/wdwMain.h"
#include "results/wdwShowValues.h"
#include "testsupport/LateProxy.h"
#include "testsupport/TestSupport.h"
#include "ui/Controls.h"
#include "ui/Seams.h"
#include "ui/WindowInstance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace TestSupport;

namespace {

const QString BothName = QStringLiteral("both.palomir.test");
const char WithoutErrorTextsOption[] = "--without-error-texts";

QString g_namespaceRefused; // empty: the hosts file is the test's own

void settleDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void closeWindows()
{
    if (wdwConnect *w = WindowInstance<wdwConnect>::existing())
        w->close();
    if (wdwConnections *w = WindowInstance<wdwConnections>::existing())
        w->close();
    if (wdwShowValues *w = wdwShowValues::existing())
        w->close();
    settleDeletes();
}

// Until the main window's form exists, stand-ins for the controls the hand-over sets.
void standInsForHandOver()
{
    wdwMain *main = wdwMain::instance();
    for (const char *name : {"lstDatabaseNames", "lstSchemaNames", "lstTableViewNames"}) {
        if (findControl(main, QLatin1String(name)))
            continue;
        auto *list = new QTreeWidget(main);
        nameControl(list, QLatin1String(name));
    }
    if (!findControl(main, QStringLiteral("lblConnection"))) {
        auto *label = new QLabel(main);
        nameControl(label, QStringLiteral("lblConnection"));
    }
}

// Types a server connection into the connect dialog and presses Connect.
void connectThroughDialog(const QString &type, const QString &host, const QString &port, const ConnectionTarget &login)
{
    wdwConnect *w = wdwConnect::instance();
    w->show();
    auto *types = control<QComboBox>(w, "popDatabaseTypes");
    types->setCurrentIndex(types->findText(type));
    control<QLineEdit>(w, "txtHost")->setText(host);
    control<QLineEdit>(w, "txtPort")->setText(port);
    control<QLineEdit>(w, "txtUsername")->setText(login.userName);
    control<QLineEdit>(w, "txtPassword")->setText(login.password);
    control<QPushButton>(w, "cmdConnect")->click();
    QVERIFY(TestSupport::waitsEnd());
}

// Saves the connection, opens it in the manager and presses Test Connection.
void testThroughManager(const QString &type, const QString &host, const QString &port, const ConnectionTarget &login)
{
    QVERIFY(modCommon::AddConnection(QStringLiteral("tested"), type, host, port, login.userName));
    App::instance()->FileManageConnections();
    wdwConnections *m = WindowInstance<wdwConnections>::existing();
    QVERIFY(m);
    auto *list = control<QTreeWidget>(m, "lstConnections");
    const auto found = list->findItems(QStringLiteral("tested"), Qt::MatchExactly, 0);
    QCOMPARE(found.size(), 1);
    list->setCurrentItem(found.first());
    control<QPushButton>(m, "cmdEditConnection")->click();
    control<QLineEdit>(m, "txtPassword")->setText(login.password);
    control<QPushButton>(m, "cmdTestConnection")->click();
    QVERIFY(TestSupport::waitsEnd());
}

} // namespace

class TestLoginWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectAtALaterAddressHandsOver_data();
    void connectAtALaterAddressHandsOver();
    void testAtALaterAddressSucceeds_data();
    void testAtALaterAddressSucceeds();
    void slowServerLoginEndsInTime_data();
    void slowServerLoginEndsInTime();
    void lateRefusalIsShown_data();
    void lateRefusalIsShown();
    void failureWithoutTextIsWorded();
    void emptyTextGivesWayToTheSentence_data();
    void emptyTextGivesWayToTheSentence();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestLoginWindows::initTestCase()
{
    QVERIFY2(g_namespaceRefused.isEmpty(), qPrintable(g_namespaceRefused));
    standInsForHandOver();
}

void TestLoginWindows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("Palomir"));
    m_messages = std::make_unique<MessageRecorder>();
}

void TestLoginWindows::cleanup()
{
    closeWindows();
    m_messages.reset();
    Seams::restoreDefaults();
    Seams::quit = [] {};
    m_dir.reset();
}

void TestLoginWindows::connectAtALaterAddressHandsOver_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

void TestLoginWindows::connectAtALaterAddressHandsOver()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = serverTarget(type);
    wdwMain *main = wdwMain::instance();
    main->setConnection({.host = QStringLiteral("untouched")});

    connectThroughDialog(type, BothName, server.port, server);

    for (const RecordedMessage &m : std::as_const(m_messages->messages))
        QVERIFY2(m.title != QLatin1String("Error"), qPrintable(m.message));
    QCOMPARE(main->DatabaseType(), databaseKindOf(type));
    QCOMPARE(main->Host(), BothName);
    settleDeletes();
    QVERIFY(!WindowInstance<wdwConnect>::existing()); // handed over: the dialog closed
}

void TestLoginWindows::testAtALaterAddressSucceeds_data()
{
    connectAtALaterAddressHandsOver_data();
}

void TestLoginWindows::testAtALaterAddressSucceeds()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = serverTarget(type);
    testThroughManager(type, BothName, server.port, server);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, QStringLiteral("Test successful."));
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Connection"));
}

void TestLoginWindows::slowServerLoginEndsInTime_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("late");
    for (const char *window : {"Connect", "Estimate"}) {
        QTest::addRow("MySQL, %s, packets 4 s late", window) << "MySQL" << window << 4000;
        // libpq's own timeout covers its connect, not the statements after it.
        QTest::addRow("PostgreSQL, %s, packets 2 s late", window) << "PostgreSQL" << window << 2000;
    }
}

void TestLoginWindows::slowServerLoginEndsInTime()
{
    QFETCH(QString, type);
    QFETCH(QString, window);
    QFETCH(int, late);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = serverTarget(type);
    const LateProxy proxy(server, late);
    QElapsedTimer timer;
    timer.start();
    if (window == QLatin1String("Connect")) {
        connectThroughDialog(type, proxy.target().host, proxy.target().port, server);
    } else {
        wdwMain *main = wdwMain::instance();
        main->setConnection({.kind = databaseKindOf(type), .host = proxy.target().host, .port = proxy.target().port,
                             .username = server.userName, .password = server.password,
                             .databaseName = server.database});
        main->EstimateQuery();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages->messages.isEmpty(), 60000);
    const qint64 elapsed = timer.elapsed();
    const RecordedMessage shown = m_messages->messages.first();
    const QString said = QStringLiteral("%1 ms: %2").arg(elapsed).arg(shown.message);
    // The login's bound (10 s), with room for a loaded machine.
    QVERIFY2(elapsed < 12000, qPrintable(said));
    QCOMPARE(shown.title, QStringLiteral("Error"));
    // The program's words, or libpq's when its own timeout came first.
    QVERIFY2(shown.message.contains(QStringLiteral("timed out"))
                 || shown.message.contains(QStringLiteral("timeout expired")),
             qPrintable(said));
    if (window == QLatin1String("Connect")) {
        settleDeletes();
        QVERIFY(WindowInstance<wdwConnect>::existing()); // not handed over: the dialog stays
    }
}

void TestLoginWindows::lateRefusalIsShown_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("late");
    QTest::addColumn<bool>("firstOnly"); // only the server's first packet comes late
    QTest::addColumn<QString>("refusal");
    for (const char *window : {"Connect", "Test Connection"}) {
        // The refusal comes at 8 s and 8.6 s.
        QTest::addRow("PostgreSQL, %s, packets 2 s late", window)
            << "PostgreSQL" << window << 2000 << false << "password authentication failed";
        QTest::addRow("MySQL, %s, the greeting 8.6 s late", window)
            << "MySQL" << window << 8600 << true << "Access denied";
    }
}

void TestLoginWindows::lateRefusalIsShown()
{
    QFETCH(QString, type);
    QFETCH(QString, window);
    QFETCH(int, late);
    QFETCH(bool, firstOnly);
    QFETCH(QString, refusal);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = serverTarget(type);
    const LateProxy proxy(server,
                          [late, firstOnly](int, int packet) { return packet == 0 || !firstOnly ? late : 0; });
    ConnectionTarget wrong = server;
    wrong.password += QStringLiteral("-wrong");
    if (window == QLatin1String("Connect"))
        connectThroughDialog(type, proxy.target().host, proxy.target().port, wrong);
    else
        testThroughManager(type, proxy.target().host, proxy.target().port, wrong);
    QTRY_VERIFY_WITH_TIMEOUT(!m_messages->messages.isEmpty(), 60000);
    const RecordedMessage shown = m_messages->messages.first();
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QVERIFY2(shown.message.contains(refusal) && !shown.message.contains(QStringLiteral("timed out")),
             qPrintable(shown.message));
}

// The windows of a child whose client libraries give no texts.
void TestLoginWindows::failureWithoutTextIsWorded()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PALOMIR_WITHOUT_ERROR_TEXTS));
    // Under AddressSanitizer its runtime is no longer the first library.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':'))
                                                           + QStringLiteral("verify_asan_link_order=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(WithoutErrorTextsOption)});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    const bool ended = child.waitForFinished(240000);
    if (!ended)
        child.kill();
    child.waitForFinished();
    const QByteArray out = child.readAll();
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
}

void TestLoginWindows::emptyTextGivesWayToTheSentence_data()
{
    using modCommon::Wording;
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("wording");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("shown");
    const QString sentence = QStringLiteral("An error occurred trying to estimate your query.");
    QTest::newRow("not connected, own text when not connected")
        << int(ResultNotConnected) << int(Wording::OwnTextWhenNotConnected) << sentence << sentence;
    QTest::newRow("not connected, own text") << int(ResultNotConnected) << int(Wording::OwnText) << sentence << sentence;
    QTest::newRow("own text, no sentence either")
        << int(ResultError) << int(Wording::OwnText) << QString() << QStringLiteral("An error occurred.");
    QTest::newRow("sentence then cause") << int(ResultError) << int(Wording::SentenceThenCause) << sentence << sentence;
}

// The one helper every window words its failures through: a failure whose
// own text is empty is still worded (Connect and Test Connection show a
// connection's own text alone).
void TestLoginWindows::emptyTextGivesWayToTheSentence()
{
    QFETCH(int, code);
    QFETCH(int, wording);
    QFETCH(QString, sentence);
    QFETCH(QString, shown);
    const Outcome failed = Outcome::failed(static_cast<ResultCode>(code), QString());
    const modCommon::FailureMessage message{static_cast<modCommon::Wording>(wording), sentence};
    QCOMPARE(modCommon::FailureText(failed, message), shown);
    QWidget parent;
    QVERIFY(modCommon::ShowFailure(failed, message, &parent) != modCommon::Shown::OwnText);
    QCOMPARE(m_messages->messages.size(), 1);
    QCOMPARE(m_messages->messages[0].message, shown);
    QCOMPARE(m_messages->messages[0].title, QStringLiteral("Error"));
}

// Run in a child of TestLoginWindows, with the client libraries' texts
// emptied (see WithoutErrorTexts.cpp). A server whose port refuses: the
// connect fails, and the library says nothing of why.
class TestWithoutErrorTexts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failedConnectionIsWorded_data();
    void failedConnectionIsWorded();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageRecorder> m_messages;
};

void TestWithoutErrorTexts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    App::instance()->SupportFilesPath = m_dir->filePath(QStringLiteral("Palomir"));
    m_messages = std::make_unique<MessageRecorder>();
}

void TestWithoutErrorTexts::cleanup()
{
    closeWindows();
    m_messages.reset();
    Seams::restoreDefaults();
    Seams::quit = [] {};
    m_dir.reset();
}

void TestWithoutErrorTexts::failedConnectionIsWorded_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("window");
    for (const char *type : {"PostgreSQL", "MySQL"})
        for (const char *window : {"Connect", "Test Connection", "Estimate", "Show Values"})
            QTest::addRow("%s, %s", type, window) << type << window;
}

void TestWithoutErrorTexts::failedConnectionIsWorded()
{
    QFETCH(QString, type);
    QFETCH(QString, window);
    const RefusingPort closed;
    QVERIFY(closed.held());
    const QString port = QString::number(closed.port());
    ConnectionTarget login;
    login.userName = QStringLiteral("someone");
    login.password = QStringLiteral("secret");

    // The libraries' texts are gone indeed: the core's own words stand in.
    ConnectionTarget target = login;
    target.kind = databaseKindOf(type);
    target.host = QStringLiteral("127.0.0.1");
    target.port = port;
    target.loginTimeoutSeconds = 5;
    DatabaseConnection direct(target);
    QVERIFY(!direct.Connect());
    QVERIFY2(!direct.outcome().text.contains(QStringLiteral("refused")), qPrintable(direct.outcome().text));

    QWidget *parent = nullptr;
    if (window == QLatin1String("Connect")) {
        connectThroughDialog(type, QStringLiteral("127.0.0.1"), port, login);
        parent = WindowInstance<wdwConnect>::existing();
    } else if (window == QLatin1String("Test Connection")) {
        testThroughManager(type, QStringLiteral("127.0.0.1"), port, login);
        parent = WindowInstance<wdwConnections>::existing();
    } else {
        wdwMain *main = wdwMain::instance();
        main->setConnection({.kind = databaseKindOf(type), .host = QStringLiteral("127.0.0.1"), .port = port,
                             .username = login.userName, .password = login.password});
        if (window == QLatin1String("Estimate")) {
            main->EstimateQuery();
            QVERIFY(TestSupport::waitsEnd());
        } else {
            QComboBox fields;
            fields.addItem(QStringLiteral("id"));
            QLineEdit value;
            ShowValuesSource source;
            source.window = main;
            source.fieldList = &fields;
            source.valueField = &value;
            source.connection = main->connectionDetails();
            wdwShowValues::instance(source)->show();
        }
        parent = nullptr; // the main window or the sheet: either stands for the window
    }

    QTRY_COMPARE_WITH_TIMEOUT(m_messages->messages.size(), 1, 30000);
    const RecordedMessage shown = m_messages->messages.first();
    QCOMPARE(shown.title, QStringLiteral("Error"));
    QCOMPARE(shown.icon, modCommon::IconCaution);
    QVERIFY2(!shown.message.trimmed().isEmpty(), "an empty box");
    // What failed is named: the connection.
    QVERIFY2(shown.message.contains(QStringLiteral("connect"), Qt::CaseInsensitive), qPrintable(shown.message));
    // Estimate and Show Values say first which of their work failed.
    const QString sentence = window == QLatin1String("Estimate")
        ? QStringLiteral("An error occurred trying to estimate your query.\n")
        : window == QLatin1String("Show Values") ? QStringLiteral("An error occurred trying to show values.\n")
                                                 : QString();
    QVERIFY2(shown.message.startsWith(sentence), qPrintable(shown.message));
    if (parent)
        QCOMPARE(shown.parent, parent);
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], WithoutErrorTextsOption) == 0) {
        QTemporaryDir dataHome;
        qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());
        App app(argc, argv);
        app.Event_Open();
        Seams::quit = [] {};
        TestWithoutErrorTexts test;
        const int failures = QTest::qExec(&test, QStringList{QString::fromLocal8Bit(argv[0])});
        app.setExitCode(failures);
        return failures;
    }
    // The hosts file, before any thread is made, as a mount namespace of
    // its own must be: both.palomir.test is ::1 first, then 127.0.0.1.
    QTemporaryDir names;
    auto write = [&](const char *name, const QByteArray &text) {
        QFile f(names.filePath(QLatin1String(name)));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    const QByteArray both = BothName.toLatin1();
    if (!names.isValid() || !write("hosts", "127.0.0.1 localhost\n::1 localhost\n::1 " + both + "\n127.0.0.1 " + both + "\n")
        || !write("nsswitch.conf", "hosts: files\n"))
        g_namespaceRefused = QStringLiteral("cannot write the hosts file");
    else
        g_namespaceRefused = TestSupport::enterOwnMountNamespace();
    for (const char *file : {"hosts", "nsswitch.conf"}) {
        if (g_namespaceRefused.isEmpty())
            g_namespaceRefused
                = TestSupport::bindOver(names.filePath(QLatin1String(file)), QByteArray("/etc/") + file);
    }
    PALOMIR_APP_TEST_RUN(TestLoginWindows)
}

#include "tst_loginwindows.moc"
