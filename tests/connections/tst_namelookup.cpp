// Logins to a server by name: a name server that never answers, or answers
// late; a name of several addresses, tried in turn within the one login
// timeout (a silent one no bar to the next); the library's texts naming the
// server as typed; a search's own connection bound as a login's; a cancel
// request for a connection made to a name looks nothing up; logins stopped
// while their name is looked up leave one lookup behind, not one each.
//
// Each case runs this program again as a child, in a mount namespace of its
// own (the test runs as root, as CI does), where /etc/resolv.conf names a
// UDP listener of this process (one that reads nothing, or one that answers
// after a while), /etc/hosts is the case's, and /etc/gai.conf orders a
// name's addresses as the case needs. The test watches the child, and ends
// one that overruns. SQL Server is reached through the MariaDB ODBC driver
// standing in for FreeTDS, at the MySQL test server.
#include "core/connections/ConnectionRecipe.h"
#include "core/results/ResultsModel.h"
#include "core/results/SearchRun.h"
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClient.h"
#include "platform/HostLookup.h"
#include "testsupport/CoreTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const ChildOption = "--child";
// What a child may take before it is ended: far past every bound below, and
// well short of the name server's own give-up (30 s, twice).
constexpr int ChildLimitMilliseconds = 30000;
// A login's bound, with room for a loaded machine.
constexpr qint64 LoginLimitMilliseconds = ConnectionRecipe::LoginTimeoutSeconds * 1000 + 2000;
// The late name server answers after this long: most of the login's time.
constexpr int LateAnswerMilliseconds = 7000;

const QString NoAnswerName = QStringLiteral("nowhere.palomir.test");
// Answered by the late name server: addresses that take connections and
// never say a word; ::1, where no test server listens, then the test
// servers' 127.0.0.1 (the system orders ::1 first).
const QString LateName = QStringLiteral("late.palomir.test");
const QString LateMixedName = QStringLiteral("mixed.palomir.test");
// Also answered late: an address of this run's own that takes connections
// at the test servers' ports and never says a word, then the test servers';
// the second, three such addresses first.
const QString LateSilentFirstName = QStringLiteral("silentfirst.palomir.test");
const QString LateThreeSilentName = QStringLiteral("threesilent.palomir.test");
// Answered late too, with no address: there is no such name (any more).
const QString GoneName = QStringLiteral("gone.palomir.test");
// In the case's hosts file: the test servers' address; the second also ::1
// first, where no test server listens; the third (a hosts file of the
// case's own) also an address after it where a listener of the test's own
// counts who comes.
const QString ServerName = QStringLiteral("db.palomir.test");
const QString TwoAddressName = QStringLiteral("twice.palomir.test");
const QString SecondListenerName = QStringLiteral("second.palomir.test");
// In the hosts file too: five addresses that take connections at the test
// servers' ports and never say a word, then the test servers'.
const QString FiveSilentName = QStringLiteral("fivesilent.palomir.test");
// Addresses of the loopback range are drawn for each run: two runs side by
// side never listen at the same one.
constexpr int SilentAddressCount = 4;
constexpr int SilentAtServerPortsCount = 5;

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A failure's text, said as the parent reads it; false then.
bool fine(const QString &failure)
{
    if (!failure.isEmpty())
        say("FAIL: " + failure.toUtf8());
    return failure.isEmpty();
}

// The case's name service: the folder's resolv file and nsswitch.conf, and
// its hosts file. Made before any thread is, as a new mount namespace must be.
bool enterNamespace(const QString &folder, const QString &hosts, const QString &resolv)
{
    return fine(TestSupport::enterOwnMountNamespace())
        && fine(TestSupport::bindOver(folder + QLatin1Char('/') + resolv, "/etc/resolv.conf"))
        && fine(TestSupport::bindOver(folder + QStringLiteral("/nsswitch.conf"), "/etc/nsswitch.conf"))
        && fine(TestSupport::bindOver(folder + QLatin1Char('/') + hosts, "/etc/hosts"))
        && fine(TestSupport::bindOver(folder + QStringLiteral("/gai.conf"), "/etc/gai.conf"));
}

// SQL Server is the MySQL test server through the stand-in driver.
QString serverOf(const QString &type)
{
    return type == QLatin1String("SQL Server") ? QStringLiteral("MySQL") : type;
}

ConnectionDetails detailsFor(const QString &type, const QString &host, const QString &port)
{
    ConnectionDetails d = TestSupport::detailsFor(serverOf(type));
    d.kind = databaseKindOf(type);
    d.host = host;
    if (!port.isEmpty())
        d.port = port;
    return d;
}

// Prints how long the login took, whether it connected, and its text.
int childLogin(const QString &type, const QString &host, const QString &port, const QString &password)
{
    ConnectionDetails details = detailsFor(type, host, port);
    if (!password.isEmpty())
        details.password = password;
    // The recipe's connect, with no session set-up of SQL Server's (the
    // stand-in's server would refuse it).
    DatabaseConnection conn(ConnectionRecipe::target(ConnectionRecipe::Purpose::ServerCheck, details));
    QElapsedTimer timer;
    timer.start();
    // Its outcome is kept on the connection, read below.
    static_cast<void>(conn.Connect());
    say("elapsed " + QByteArray::number(timer.elapsed()));
    say(QByteArray("connected ") + (conn.isConnected() ? "yes" : "no"));
    say(QByteArray("outcome ") + (conn.outcome() ? "done" : "failed"));
    say("error " + conn.outcome().text.toUtf8().replace('\n', ' '));
    return 0;
}

// Runs a search as the window does (its own connection, made on the
// results thread) and prints how long it took to start or fail, and why.
int childSearch(const QString &type, const QString &host)
{
    ResultsModel model;
    SearchRun run(&model);
    QElapsedTimer timer;
    timer.start();
    // The start answers in a signal; its span is the time to that answer.
    QSignalSpy started(&run, &SearchRun::started);
    run.start(ConnectionRecipe::target(ConnectionRecipe::Purpose::DatabaseWork, detailsFor(type, host, QString())),
              QStringLiteral("select 1"));
    if (started.isEmpty() && !started.wait(60000)) {
        say("FAIL: the search's start never answered");
        return 1;
    }
    const auto start = started.first().first().value<SearchRun::Start>();
    say("elapsed " + QByteArray::number(timer.elapsed()));
    say(QByteArray("opened ") + (start == SearchRun::Start::Opened ? "yes" : "no"));
    say("error " + run.failure().text.toUtf8().replace('\n', ' '));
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
    if (!fine(TestSupport::bindOver(folder + QStringLiteral("/hosts-without-names"), "/etc/hosts")))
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

// Logins to a name no name server answers for, each stopped while the name
// is looked up; prints how many lookups are left running.
int childStoppedLogins(const QString &type, int logins)
{
    for (int i = 0; i < logins; ++i) {
        DatabaseConnection conn(ConnectionRecipe::target(ConnectionRecipe::Purpose::ServerCheck,
                                                         detailsFor(type, NoAnswerName, QString())));
        const std::shared_ptr<ConnectionInterrupter> interrupter = conn.interrupter();
        std::thread stop([interrupter] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            interrupter->interrupt();
        });
        const Outcome connected = conn.Connect();
        stop.join();
        if (connected) {
            say("FAIL: connected to a name nobody answers for");
            return 1;
        }
    }
    say("lookups " + QByteArray::number(TestSupport::threadsNamed(HostLookup::ThreadName)));
    return 0;
}

// argv: --child folder hosts-file resolv-file mode type [host [port [password]]]
int child(int argc, char **argv)
{
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!enterNamespace(folder, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])))
        return 1;
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[5];
    const QString type = QString::fromLocal8Bit(argv[6]);
    auto argument = [&](int i) { return i < argc ? QString::fromLocal8Bit(argv[i]) : QString(); };
    if (mode == "login")
        return childLogin(type, argument(7), argument(8), argument(9));
    if (mode == "stopped")
        return childStoppedLogins(type, argument(7).toInt());
    if (mode == "search")
        return childSearch(type, argument(7));
    return childCancel(type, folder);
}

// A name server that answers every question after a while: A questions
// with its addresses, any other with none. On a thread of its own, so that
// it answers while the test waits for a child.
class LateNameServer {
public:
    ~LateNameServer()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
    }

    // Listens at port 53 of a loopback address of this run's own; false
    // when none could be had. answers: each name's addresses.
    bool start(const QHash<QString, QStringList> &answers, int delayMilliseconds)
    {
        m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        for (int tries = 0; tries < 50 && m_address.isNull() && m_socket >= 0; ++tries) {
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(53);
            at.sin_addr.s_addr = htonl((127u << 24) | QRandomGenerator::global()->bounded(1u, 0xffffffu));
            if (::bind(m_socket, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0)
                m_address = QHostAddress(ntohl(at.sin_addr.s_addr));
        }
        if (m_address.isNull())
            return false;
        for (auto it = answers.begin(); it != answers.end(); ++it)
            for (const QString &a : it.value())
                m_answers[it.key().toLower().toLatin1()].push_back(QHostAddress(a));
        m_delay = delayMilliseconds;
        m_thread = std::thread([this] { serve(); });
        return true;
    }
    QHostAddress address() const { return m_address; }

private:
    struct Pending {
        QByteArray reply;
        sockaddr_in to;
        std::chrono::steady_clock::time_point due;
    };

    void serve()
    {
        std::vector<Pending> pending;
        while (!m_stop.load()) {
            const auto now = std::chrono::steady_clock::now();
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->due <= now) {
                    ::sendto(m_socket, it->reply.constData(), size_t(it->reply.size()), 0,
                             reinterpret_cast<const sockaddr *>(&it->to), sizeof it->to);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char query[512];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t n = ::recvfrom(m_socket, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&from), &size);
            const QByteArray reply = n > 0 ? answer(QByteArray(query, int(n))) : QByteArray();
            if (!reply.isEmpty())
                pending.push_back({reply, from, now + std::chrono::milliseconds(m_delay)});
        }
    }

    // The answer to one question: its header and question, then the A (or
    // AAAA) records of the name asked for.
    QByteArray answer(const QByteArray &query) const
    {
        int end = 12;
        QByteArray name;
        while (end < query.size() && query.at(end) != 0) {
            name += (name.isEmpty() ? QByteArray() : QByteArray(".")) + query.mid(end + 1, quint8(query.at(end)));
            end += 1 + quint8(query.at(end));
        }
        end += 1 + 4; // the root label, the type and the class
        if (query.size() < end)
            return QByteArray();
        const int type = quint8(query.at(end - 4)) << 8 | quint8(query.at(end - 3));
        std::vector<QHostAddress> addresses;
        if (const auto found = m_answers.find(name.toLower()); found != m_answers.end())
            for (const QHostAddress &a : found->second)
                if ((type == 1 && a.protocol() == QAbstractSocket::IPv4Protocol)
                    || (type == 28 && a.protocol() == QAbstractSocket::IPv6Protocol))
                    addresses.push_back(a);
        const int count = int(addresses.size());
        QByteArray reply = query.left(2);
        reply += char(0x80 | (query.at(2) & 0x01)); // an answer; recursion as asked
        reply += char(0x80);                         // recursion available, no error
        reply += QByteArray::fromHex("0001") + char(0) + char(count) + QByteArray(4, 0);
        reply += query.mid(12, end - 12);
        for (const QHostAddress &a : addresses) {
            if (type == 1) {
                reply += QByteArray::fromHex("c00c000100010000003c0004");
                for (const int shift : {24, 16, 8, 0})
                    reply += char(a.toIPv4Address() >> shift);
            } else {
                reply += QByteArray::fromHex("c00c001c00010000003c0010");
                const Q_IPV6ADDR six = a.toIPv6Address();
                reply += QByteArray(reinterpret_cast<const char *>(six.c), 16);
            }
        }
        return reply;
    }

    int m_socket = -1;
    QHostAddress m_address;
    std::map<QByteArray, std::vector<QHostAddress>> m_answers;
    int m_delay = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestNameLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loginToAName_data();
    void loginToAName();
    void lateNameOfSilentAddresses_data();
    void lateNameOfSilentAddresses();
    void lateNameTriesTheNextAddresses_data();
    void lateNameTriesTheNextAddresses();
    void lateNameTriesPastASilentAddress_data();
    void lateNameTriesPastASilentAddress();
    void silentAddressesLeaveTimeForTheServer_data();
    void silentAddressesLeaveTimeForTheServer();
    void searchThroughANameNobodyAnswersFor_data();
    void searchThroughANameNobodyAnswersFor();
    void textsNameTheServerAsTyped_data();
    void textsNameTheServerAsTyped();
    void refusedLoginIsNotRepeated_data();
    void refusedLoginIsNotRepeated();
    void cancelLooksNothingUp_data();
    void cancelLooksNothingUp();
    void stoppedLoginsShareTheirLookup();

private:
    // Runs a child with these arguments after the folder; false, with the
    // reason in out, when it overran or failed. SQL Server: through the
    // stand-in driver, or FreeTDS itself.
    enum class Driver { StandIn, FreeTds };
    bool runChild(const QStringList &arguments, QByteArray &out, Driver driver = Driver::StandIn);
    // What follows "name " on a line of the child's output; empty when none does.
    static QByteArray field(const QByteArray &out, const QByteArray &name);
    // Skips, or fails in CI, when SQL Server's stand-in driver is missing.
    bool standInMissing(const QString &type);

    // Writes a file of the folder.
    bool write(const QString &name, const QByteArray &text);

    // An address of this run's own that takes connections at the test
    // servers' ports and never says a word.
    struct SilentAtServerPorts {
        QString address;
        std::vector<std::unique_ptr<QTcpServer>> listeners; // one per test server port
        // True when a connection came at port since the last ask.
        bool reachedAt(quint16 port);
    };

    QTemporaryDir m_folder;
    QStringList m_silentAddresses;
    std::vector<SilentAtServerPorts> m_silentAtServerPorts;
    QUdpSocket m_silent;
    LateNameServer m_late;
    bool m_standIn = false;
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
    for (int i = 0; i < SilentAddressCount; ++i)
        m_silentAddresses << TestSupport::randomLoopbackAddress();
    // Addresses that take connections at each test server's port.
    QStringList silentAtPorts;
    for (int tries = 0; tries < 50 && m_silentAtServerPorts.size() < SilentAtServerPortsCount; ++tries) {
        SilentAtServerPorts candidate{TestSupport::randomLoopbackAddress(), {}};
        bool all = true;
        for (const char *type : {"PostgreSQL", "MySQL"}) {
            if (!TestSupport::serverConfigured(QLatin1String(type)))
                continue;
            auto listener = std::make_unique<QTcpServer>();
            all = all
                && listener->listen(QHostAddress(candidate.address),
                                    TestSupport::serverTarget(QLatin1String(type)).port.toUShort());
            candidate.listeners.push_back(std::move(listener));
        }
        if (all && !silentAtPorts.contains(candidate.address)) {
            silentAtPorts << candidate.address;
            m_silentAtServerPorts.push_back(std::move(candidate));
        }
    }
    QVERIFY2(silentAtPorts.size() == SilentAtServerPortsCount,
             "no address of the loopback range to listen on at the test servers' ports");
    // The system orders a name's addresses: 127.0.0.1 would come first.
    // The usual precedence table, the silent addresses above all.
    QByteArray precedence = "precedence ::1/128 50\nprecedence ::/0 40\nprecedence 2002::/16 30\n"
                            "precedence ::/96 20\nprecedence ::ffff:0:0/96 10\n";
    for (const QString &address : std::as_const(silentAtPorts))
        precedence += "precedence ::ffff:" + address.toLatin1() + "/128 100\n";
    QVERIFY(write(QStringLiteral("gai.conf"), precedence));
    const QString server = QStringLiteral("127.0.0.1");
    QVERIFY2(m_late.start({{LateName, m_silentAddresses},
                           {LateMixedName, QStringList{QStringLiteral("::1"), server}},
                           {LateSilentFirstName, QStringList{silentAtPorts.first(), server}},
                           {LateThreeSilentName, silentAtPorts.mid(0, 3) << server}},
                          LateAnswerMilliseconds),
             "no UDP port 53 for the late name server");
    // Each try waits 30 s: a lookup that is not bounded overruns the child.
    const QByteArray options = "\noptions timeout:30 attempts:2\n";
    QVERIFY(write(QStringLiteral("resolv.conf"), "nameserver " + silent.toString().toLatin1() + options));
    QVERIFY(write(QStringLiteral("resolv-late.conf"), "nameserver " + m_late.address().toString().toLatin1() + options));
    QFile system(QStringLiteral("/etc/nsswitch.conf"));
    QByteArray nss = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
    QByteArrayList lines;
    for (const QByteArray &line : nss.split('\n'))
        if (!line.trimmed().startsWith("hosts:"))
            lines << line;
    lines << "hosts: files dns" << QByteArray();
    QVERIFY(write(QStringLiteral("nsswitch.conf"), lines.join('\n')));
    // localhost as a usual hosts file has it: ::1 comes first.
    const QByteArray base = "127.0.0.1 localhost\n::1 localhost\n";
    QVERIFY(write(QStringLiteral("hosts-without-names"), base));
    QByteArray fiveSilent;
    for (const QString &address : std::as_const(silentAtPorts))
        fiveSilent += address.toLatin1() + " " + FiveSilentName.toLatin1() + "\n";
    QVERIFY(write(QStringLiteral("hosts-with-names"),
                  base + "127.0.0.1 " + ServerName.toLatin1() + "\n::1 " + TwoAddressName.toLatin1() + "\n127.0.0.1 "
                      + TwoAddressName.toLatin1() + "\n" + fiveSilent + "127.0.0.1 " + FiveSilentName.toLatin1()
                      + "\n"));

    // SQL Server's stand-in: the MariaDB ODBC driver under FreeTDS's name,
    // in a driver configuration of the test's own that the children inherit.
    const QString driver = QStringLiteral(PALOMIR_MARIADB_ODBC);
    m_standIn = !driver.isEmpty() && QFileInfo::exists(driver);
    if (m_standIn) {
        QVERIFY(write(QStringLiteral("odbcinst.ini"), "[FreeTDS]\nDriver=" + driver.toUtf8() + "\n"));
        qputenv("ODBCSYSINI", QFile::encodeName(m_folder.path()));
    }
}

bool TestNameLookup::SilentAtServerPorts::reachedAt(quint16 port)
{
    bool reached = false;
    for (const auto &listener : listeners) {
        if (listener->serverPort() != port)
            continue;
        reached = listener->waitForNewConnection(0) || listener->hasPendingConnections();
        while (QTcpSocket *s = listener->nextPendingConnection())
            delete s;
    }
    return reached;
}

bool TestNameLookup::write(const QString &name, const QByteArray &text)
{
    QFile f(m_folder.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

bool TestNameLookup::standInMissing(const QString &type)
{
    return type == QLatin1String("SQL Server") && !m_standIn;
}

#define REQUIRE_STAND_IN(type)                                                                  \
    do {                                                                                        \
        if (standInMissing(type)) {                                                             \
            if (TestSupport::inCi())                                                            \
                QFAIL("the MariaDB ODBC driver is not installed (scripts/install-deps.sh)");    \
            QSKIP("the MariaDB ODBC driver is not installed");                                  \
        }                                                                                       \
    } while (0)

bool TestNameLookup::runChild(const QStringList &arguments, QByteArray &out, Driver driver)
{
    QProcess process;
    if (driver == Driver::FreeTds) {
        // The system's driver configuration, where FreeTDS registers itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ODBCSYSINI"));
        process.setProcessEnvironment(environment);
    }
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
    // Each address in turn, the one that refuses first.
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"})
        QTest::addRow("%s, a name of two addresses", type) << type << TwoAddressName << true;
    // MySQL's localhost is its local socket.
    for (const char *type : {"PostgreSQL", "SQL Server"})
        QTest::addRow("%s at localhost", type) << type << "localhost" << true;
}

void TestNameLookup::loginToAName()
{
    QFETCH(QString, type);
    QFETCH(QString, host);
    QFETCH(bool, connects);
    REQUIRE_SERVER(serverOf(type));
    REQUIRE_STAND_IN(type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), QStringLiteral("resolv.conf"), QStringLiteral("login"), type,
                       host},
                      out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < LoginLimitMilliseconds, out.constData());
    QVERIFY2(field(out, "connected") == (connects ? "yes" : "no"), out.constData());
    // The answer, not only the connection: a login that connected at a
    // later address succeeded, whatever failed before it.
    QVERIFY2(field(out, "outcome") == (connects ? "done" : "failed"), out.constData());
    if (!connects)
        QCOMPARE(QString::fromUtf8(field(out, "error")),
                 QStringLiteral("The server name '%1' could not be resolved in time.").arg(host));
}

void TestNameLookup::lateNameOfSilentAddresses_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("named"); // what the failure says of the server; empty: no more than that it failed
    // The login's bound ended the last address's wait.
    QTest::newRow("PostgreSQL") << "PostgreSQL" << QStringLiteral("'%1' timed out").arg(LateName);
    QTest::newRow("MySQL") << "MySQL" << QString();
    QTest::newRow("SQL Server") << "SQL Server" << QString();
}

// Most of the login's time goes on the name; what is left is shared among
// its addresses, which take the connection and never answer: the login
// ends within its one bound all the same.
void TestNameLookup::lateNameOfSilentAddresses()
{
    QFETCH(QString, type);
    QFETCH(QString, named);
    // SQL Server: FreeTDS itself, whose login timeout holds for a server
    // that takes the connection and never answers (the stand-in's does not).
    REQUIRE_SERVER(serverOf(type));
    // One port free at every address.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    for (int tries = 0; tries < 20 && listeners.size() < size_t(m_silentAddresses.size()); ++tries) {
        listeners.clear();
        quint16 port = 0;
        for (const QString &address : m_silentAddresses) {
            auto listener = std::make_unique<QTcpServer>();
            if (!listener->listen(QHostAddress(address), port))
                break;
            port = listener->serverPort();
            listeners.push_back(std::move(listener));
        }
    }
    QCOMPARE(listeners.size(), size_t(m_silentAddresses.size()));
    const QString port = QString::number(listeners.front()->serverPort());

    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-without-names"), QStringLiteral("resolv-late.conf"),
                       QStringLiteral("login"), type, LateName, port},
                      out, Driver::FreeTds),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < LoginLimitMilliseconds, out.constData());
    // The name was answered, and its addresses tried: not a lookup that ran out of time.
    QVERIFY2(elapsed >= LateAnswerMilliseconds, out.constData());
    QVERIFY2(field(out, "connected") == "no", out.constData());
    const QString error = QString::fromUtf8(field(out, "error"));
    QVERIFY2(!error.contains(QStringLiteral("could not be resolved")), out.constData());
    if (!named.isEmpty())
        QVERIFY2(error.contains(named), out.constData());
}

void TestNameLookup::lateNameTriesTheNextAddresses_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("PostgreSQL") << "PostgreSQL";
    QTest::newRow("MySQL") << "MySQL";
}

// Most of the login's time goes on the name, and there is time for one
// address at a time; the first refuses at once: the time left still
// reaches the server at the next.
void TestNameLookup::lateNameTriesTheNextAddresses()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = TestSupport::serverTarget(type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-without-names"), QStringLiteral("resolv-late.conf"),
                       QStringLiteral("login"), type, LateMixedName, server.port},
                      out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(elapsed >= LateAnswerMilliseconds && elapsed < LoginLimitMilliseconds, out.constData());
    QVERIFY2(field(out, "connected") == "yes", out.constData());
    QVERIFY2(field(out, "outcome") == "done", out.constData());
}

void TestNameLookup::lateNameTriesPastASilentAddress_data()
{
    lateNameTriesTheNextAddresses_data();
}

// Most of the login's time goes on the name, and the first address takes
// the connection and never answers: it was never sent the password, and
// the time left still reaches the server at the next.
void TestNameLookup::lateNameTriesPastASilentAddress()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(type);
    const ConnectionTarget server = TestSupport::serverTarget(type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-without-names"), QStringLiteral("resolv-late.conf"),
                       QStringLiteral("login"), type, LateSilentFirstName, server.port},
                      out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(elapsed >= LateAnswerMilliseconds && elapsed < LoginLimitMilliseconds, out.constData());
    QVERIFY2(field(out, "connected") == "yes", out.constData());
    QVERIFY2(field(out, "outcome") == "done", out.constData());
    // The silent address was the first tried (the system kept the name
    // server's order), so the case shows what it says.
    QVERIFY2(m_silentAtServerPorts.front().reachedAt(server.port.toUShort()), out.constData());
}

void TestNameLookup::silentAddressesLeaveTimeForTheServer_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("resolv");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("silent"); // how many silent addresses come first
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        QTest::addRow("%s, five silent addresses", type) << type << "resolv.conf" << FiveSilentName << 5;
        // Most of the login's time goes on the name.
        QTest::addRow("%s, a late name, three silent addresses", type)
            << type << "resolv-late.conf" << LateThreeSilentName << 3;
    }
}

// Addresses that take the connection and never say a word, then the
// server's: each silent one has its share of the time left, and the server
// is reached in the login's time.
void TestNameLookup::silentAddressesLeaveTimeForTheServer()
{
    QFETCH(QString, type);
    QFETCH(QString, resolv);
    QFETCH(QString, host);
    QFETCH(int, silent);
    REQUIRE_SERVER(type);
    const quint16 port = TestSupport::serverTarget(type).port.toUShort();
    for (auto &address : m_silentAtServerPorts)
        static_cast<void>(address.reachedAt(port)); // an earlier case's
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), resolv, QStringLiteral("login"), type, host,
                       QString::number(port)},
                      out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < LoginLimitMilliseconds, out.constData());
    QVERIFY2(field(out, "connected") == "yes", out.constData());
    QVERIFY2(field(out, "outcome") == "done", out.constData());
    // Every silent address was tried before the server's.
    for (int i = 0; i < silent; ++i)
        QVERIFY2(m_silentAtServerPorts[size_t(i)].reachedAt(port), qPrintable(m_silentAtServerPorts[size_t(i)].address));
}

void TestNameLookup::searchThroughANameNobodyAnswersFor_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("resolv");
    QTest::addColumn<QString>("host");
    for (const char *type : {"PostgreSQL", "MySQL"}) {
        QTest::addRow("%s, a name server that never answers", type) << type << "resolv.conf" << NoAnswerName;
        // Most of the login's time, to say that there is no such name.
        QTest::addRow("%s, a name answered late as gone", type) << type << "resolv-late.conf" << GoneName;
    }
}

// The search's own connection, made on its results thread, ends within the
// login's bound too, and says why.
void TestNameLookup::searchThroughANameNobodyAnswersFor()
{
    QFETCH(QString, type);
    QFETCH(QString, resolv);
    QFETCH(QString, host);
    REQUIRE_SERVER(type);
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-without-names"), resolv, QStringLiteral("search"), type, host}, out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < LoginLimitMilliseconds, out.constData());
    QVERIFY2(field(out, "opened") == "no", out.constData());
    // The name is what failed, as typed.
    QVERIFY2(field(out, "error").startsWith("The server name '" + host.toUtf8() + "' could not be resolved"),
             out.constData());
}

void TestNameLookup::textsNameTheServerAsTyped_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("named");
    QTest::newRow("PostgreSQL") << "PostgreSQL" << QStringLiteral("at \"%1\" (127.0.0.1), port").arg(ServerName);
    QTest::newRow("MySQL") << "MySQL" << QStringLiteral("on '%1'").arg(ServerName);
}

// A name whose address refuses the connection: the library's text names
// the server as typed, as it does when it looks the name up itself.
void TestNameLookup::textsNameTheServerAsTyped()
{
    QFETCH(QString, type);
    QFETCH(QString, named);
    REQUIRE_SERVER(type);
    const TestSupport::RefusingPort closed;
    QVERIFY(closed.held());
    const QString port = QString::number(closed.port());
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), QStringLiteral("resolv.conf"), QStringLiteral("login"), type,
                       ServerName, port},
                      out),
             out.constData());
    QVERIFY2(field(out, "connected") == "no", out.constData());
    const QString error = QString::fromUtf8(field(out, "error"));
    QVERIFY2(error.contains(named), out.constData());
    QVERIFY2(!error.contains(QStringLiteral("\"127.0.0.1\",")) && !error.contains(QStringLiteral("'127.0.0.1'")),
             out.constData());
}

void TestNameLookup::refusedLoginIsNotRepeated_data()
{
    QTest::addColumn<QString>("type");
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"})
        QTest::newRow(type) << type;
}

// A name of two addresses, the server at the first: a wrong password there
// is the answer, and the second address is never tried.
void TestNameLookup::refusedLoginIsNotRepeated()
{
    QFETCH(QString, type);
    REQUIRE_SERVER(serverOf(type));
    REQUIRE_STAND_IN(type);
    const ConnectionTarget server = TestSupport::serverTarget(serverOf(type));
    // At the server's port of an address of this run's own.
    QTcpServer second;
    QString secondAddress;
    for (int tries = 0; tries < 50 && !second.isListening(); ++tries) {
        secondAddress = TestSupport::randomLoopbackAddress();
        second.listen(QHostAddress(secondAddress), server.port.toUShort());
    }
    QVERIFY2(second.isListening(), qPrintable(second.errorString()));
    const QString hosts = QStringLiteral("hosts-second-") + QString::fromLatin1(QTest::currentDataTag()).remove(' ');
    QVERIFY(write(hosts, "127.0.0.1 localhost\n127.0.0.1 " + SecondListenerName.toLatin1() + "\n"
                             + secondAddress.toLatin1() + " " + SecondListenerName.toLatin1() + "\n"));
    QByteArray out;
    QVERIFY2(runChild({hosts, QStringLiteral("resolv.conf"), QStringLiteral("login"), type, SecondListenerName,
                       server.port, server.password + QStringLiteral("-wrong")},
                      out),
             out.constData());
    QVERIFY2(field(out, "connected") == "no", out.constData());
    QVERIFY2(!field(out, "error").isEmpty(), out.constData());
    QVERIFY2(!second.waitForNewConnection(100), out.constData());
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
    QVERIFY2(runChild({QStringLiteral("hosts-with-names"), QStringLiteral("resolv.conf"), QStringLiteral("cancel"), type},
                      out),
             out.constData());
    const qint64 elapsed = field(out, "elapsed").toLongLong();
    QVERIFY2(!field(out, "elapsed").isEmpty() && elapsed < CancelRequest::BoundMilliseconds + 2000, out.constData());
}

// Each stopped login would otherwise leave a thread waiting for the name
// server, for a minute, one more with every try.
void TestNameLookup::stoppedLoginsShareTheirLookup()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    QByteArray out;
    QVERIFY2(runChild({QStringLiteral("hosts-without-names"), QStringLiteral("resolv.conf"), QStringLiteral("stopped"),
                       QStringLiteral("PostgreSQL"), QStringLiteral("20")},
                      out),
             out.constData());
    QVERIFY2(field(out, "lookups") == "1", out.constData());
}

int main(int argc, char **argv)
{
    if (argc > 6 && std::strcmp(argv[1], ChildOption) == 0)
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    TestNameLookup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_namelookup.moc"
