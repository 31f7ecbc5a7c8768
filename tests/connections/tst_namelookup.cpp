// A name server that never answers: a login to a host name it is asked
// about ends within the login timeout with a text that says so, and a
// cancel request for a connection made to a name looks nothing up.
//
// Each case runs this program again as a child, in a mount namespace of its
// own (the test runs as root, as CI does), where /etc/resolv.conf names a
// UDP listener of this process that reads nothing, and /etc/hosts is the
// case's. The test watches the child, and ends one that overruns.
#include "core/connections/ConnectionRecipe.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "testsupport/CoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

const char *const ChildOption = "--child";
// What a child may take before it is ended: far past every bound below, and
// well short of the name server's own give-up (30 s, twice).
constexpr int ChildLimitMilliseconds = 30000;
// A login's bound, with room for a loaded machine.
constexpr qint64 LoginLimitMilliseconds = ConnectionRecipe::LoginTimeoutSeconds * 1000 + 2000;

const QString NoAnswerName = QStringLiteral("nowhere.palomir.test");
// In the case's hosts file: the test servers' address; the second also ::1
// first, where no test server listens.
const QString ServerName = QStringLiteral("db.palomir.test");
const QString TwoAddressName = QStringLiteral("twice.palomir.test");

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool bindOver(const QString &file, const char *target)
{
    if (::mount(QFile::encodeName(file).constData(), target, nullptr, MS_BIND, nullptr) == 0)
        return true;
    say(QByteArray("FAIL: cannot bind ") + QFile::encodeName(file) + " over " + target + ": " + std::strerror(errno));
    return false;
}

// The case's name service: the folder's resolv.conf and nsswitch.conf, and
// its hosts file. Made before any thread is, as a new mount namespace must be.
bool enterNamespace(const QString &folder, const QString &hosts)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        say(QByteArray("FAIL: no mount namespace of its own (the test must run as root): ") + std::strerror(errno));
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        say(QByteArray("FAIL: cannot make the mounts private: ") + std::strerror(errno));
        return false;
    }
    return bindOver(folder + QStringLiteral("/resolv.conf"), "/etc/resolv.conf")
        && bindOver(folder + QStringLiteral("/nsswitch.conf"), "/etc/nsswitch.conf")
        && bindOver(folder + QLatin1Char('/') + hosts, "/etc/hosts");
}

ConnectionDetails detailsFor(const QString &type, const QString &host)
{
    // SQL Server: no server is reached, any login will do.
    const bool sqlServer = type == QLatin1String("SQL Server");
    ConnectionDetails d = TestSupport::detailsFor(sqlServer ? QStringLiteral("MySQL") : type);
    if (sqlServer) {
        d.kind = DatabaseKind::SqlServer;
        d.port = QStringLiteral("1433");
    }
    d.host = host;
    return d;
}

// Prints how long the login took, whether it connected, and its text.
int childLogin(const QString &type, const QString &host)
{
    QElapsedTimer timer;
    timer.start();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::ServerCheck, detailsFor(type, host));
    say("elapsed " + QByteArray::number(timer.elapsed()));
    say(QByteArray("connected ") + (conn->isConnected() ? "yes" : "no"));
    say("error " + conn->outcome().text.toUtf8());
    return 0;
}

// Connects to the server by a name of the hosts file, takes the name out of
// the file (from then on only the silent name server could answer for it),
// and prints how long one cancel request for the connection took.
int childCancel(const QString &type, const QString &folder)
{
    ConnectionTarget target = TestSupport::serverTarget(type);
    target.host = ServerName;
    DatabaseConnection conn(target);
    if (!conn.Connect()) {
        say("FAIL: cannot connect by name: " + conn.outcome().text.toUtf8());
        return 1;
    }
    if (!bindOver(folder + QStringLiteral("/hosts-without-names"), "/etc/hosts"))
        return 1;
    // A client of the test's own on the same connection: its request is sent
    // and timed alone, with no round of the interrupter's around it.
    const auto client = DatabaseClient::create(target.kind);
    const auto interrupter = ConnectionInterrupter::create();
    client->attach(target, conn.database().driver()->handle(), *interrupter);
    const std::shared_ptr<CancelRequest> request = client->cancelRequest();
    if (!request) {
        say("FAIL: no cancel request");
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    request->send();
    say("elapsed " + QByteArray::number(timer.elapsed()));
    client->detach();
    return 0;
}

// argv: --child folder hosts-file login|cancel type [host]
int child(int argc, char **argv)
{
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!enterNamespace(folder, QString::fromLocal8Bit(argv[3])))
        return 1;
    QCoreApplication app(argc, argv);
    const QString type = QString::fromLocal8Bit(argv[5]);
    if (std::strcmp(argv[4], "login") == 0 && argc > 6)
        return childLogin(type, QString::fromLocal8Bit(argv[6]));
    return childCancel(type, folder);
}

} // namespace

class TestNameLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loginToAName_data();
    void loginToAName();
    void cancelLooksNothingUp_data();
    void cancelLooksNothingUp();

private:
    // Runs a child with these arguments after the folder; false, with the
    // reason in out, when it overran or failed.
    bool runChild(const QStringList &arguments, QByteArray &out);
    // What follows "name " on a line of the child's output; empty when none does.
    static QByteArray field(const QByteArray &out, const QByteArray &name);

    QTemporaryDir m_folder;
    QUdpSocket m_silent;
};

void TestNameLookup::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // A name server at port 53 (the only port resolv.conf can name) of an
    // address of the loopback range of this run's own, which never answers.
    QHostAddress silent;
    for (int tries = 0; tries < 50 && silent.isNull(); ++tries) {
        const QHostAddress candidate(quint32((127u << 24) | QRandomGenerator::global()->bounded(1u, 0xffffffu)));
        if (m_silent.bind(candidate, 53))
            silent = candidate;
    }
    QVERIFY2(!silent.isNull(), qPrintable(QStringLiteral("no UDP port 53 on the loopback to listen on (the test must "
                                                         "run as root): %1").arg(m_silent.errorString())));

    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(m_folder.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    // Each try waits 30 s: a lookup that is not bounded overruns the child.
    QVERIFY(write(QStringLiteral("resolv.conf"),
                  "nameserver " + silent.toString().toLatin1() + "\noptions timeout:30 attempts:2\n"));
    QFile system(QStringLiteral("/etc/nsswitch.conf"));
    QByteArray nss = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
    QByteArrayList lines;
    for (const QByteArray &line : nss.split('\n'))
        if (!line.trimmed().startsWith("hosts:"))
            lines << line;
    lines << "hosts: files dns" << QByteArray();
    QVERIFY(write(QStringLiteral("nsswitch.conf"), lines.join('\n')));
    const QByteArray base = "127.0.0.1 localhost\n::1 localhost\n";
    QVERIFY(write(QStringLiteral("hosts-without-names"), base));
    QVERIFY(write(QStringLiteral("hosts-with-names"),
                  base + "127.0.0.1 " + ServerName.toLatin1() + "\n::1 " + TwoAddressName.toLatin1() + "\n127.0.0.1 "
                      + TwoAddressName.toLatin1() + "\n"));
}

bool TestNameLookup::runChild(const QStringList &arguments, QByteArray &out)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QString::fromLatin1(ChildOption), m_folder.path()} + arguments);
    if (!process.waitForStarted()) {
        out = "the child did not start: " + process.errorString().toUtf8();
        return false;
    }
    const bool finished = process.waitForFinished(ChildLimitMilliseconds);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    out = process.readAllStandardOutput() + process.readAllStandardError();
    if (!finished) {
        out = QByteArray("still waiting after ") + QByteArray::number(ChildLimitMilliseconds) + " ms\n" + out;
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray TestNameLookup::field(const QByteArray &out, const QByteArray &name)
{
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1);
    return QByteArray();
}

void TestNameLookup::loginToAName_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("connects");
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"})
        QTest::addRow("%s, a name no name server answers for", type) << type << NoAnswerName << false;
    // Each library is handed the addresses in turn, the one that refuses first.
    for (const char *type : {"PostgreSQL", "MySQL"})
        QTest::addRow("%s, a name of two addresses", type) << type << TwoAddressName << true;
}

void TestNameLookup::loginToAName()
{
    QFETCH(QString, type);
    QFETCH(QString, host);
    QFETCH(bool, connects);
    REQUIRE_SERVER(type == QLatin1String("SQL Server") ? QStringLiteral("MySQL") : type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), QStringLiteral("login"), type, host}, out), out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < LoginLimitMilliseconds, out.constData());
    QCOMPARE(field(out, "connected"), QByteArray(connects ? "yes" : "no"));
    if (!connects)
        QCOMPARE(QString::fromUtf8(field(out, "error")),
                 QStringLiteral("The server name '%1' could not be resolved in time.").arg(host));
}

void TestNameLookup::cancelLooksNothingUp_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// MariaDB's request goes on a second connection: to the address the first
// one reached, not to the name (whose lookup held it for 40 s).
void TestNameLookup::cancelLooksNothingUp()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), QStringLiteral("cancel"), type}, out), out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < CancelRequest::BoundMilliseconds + 2000, out.constData());
}

int main(int argc, char **argv)
{
    if (argc > 5 && std::strcmp(argv[1], ChildOption) == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    TestNameLookup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_namelookup.moc"
