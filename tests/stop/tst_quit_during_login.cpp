// File > Quit during a login that waits ends the process within 2 s: a
// server that takes the connection and never says a word (the client
// library's own call would hold the exit until its login timeout), a server
// too busy to take it at all, and a name that no name server answers for.
// Each case runs this program again as a child, as the program runs: the
// application object, the connect dialog's Connect, then Quit from the
// menu; the test times the child from its Quit to its end. The name's case
// runs in a mount namespace of its own (the test runs as root, as CI does),
// whose /etc/resolv.conf names a UDP listener of this process that reads
// nothing.
#include "app/App.h"
#include "app/MenuBars.h"
#include "connections/wdwConnect.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char *const ChildOption = "--child";
// Quit comes this long into the login: well short of its timeout (10 s).
constexpr int QuitAfterMs = 1500;
constexpr qint64 EndsWithinMs = 2000;
// A child still running this long is ended, failing the case.
constexpr int ChildLimitMs = 30000;
const QString NoAnswerName = QStringLiteral("nowhere.palomir.test");

enum class Server { Silent, Full, NameNeverAnswered };

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The folder's resolv.conf and nsswitch.conf, before any thread is made.
bool enterNamespace(const QString &folder)
{
    QString failure = TestSupport::enterOwnMountNamespace();
    for (const char *file : {"resolv.conf", "nsswitch.conf"}) {
        if (failure.isEmpty())
            failure = TestSupport::bindOver(folder + QLatin1Char('/') + QLatin1String(file), QByteArray("/etc/") + file);
    }
    if (!failure.isEmpty())
        say("FAIL: " + failure.toUtf8());
    return failure.isEmpty();
}

// argv: --child type host port [folder]
int child(int argc, char **argv)
{
    if (argc > 5 && !enterNamespace(QString::fromLocal8Bit(argv[5])))
        return 1;
    App app(argc, argv);
    TestSupport::MessageRecorder messages; // a login's failure box would wait for an answer
    wdwConnect *dialog = wdwConnect::instance();
    dialog->show();
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("popDatabaseTypes"));
    types->setCurrentIndex(types->findText(QString::fromLocal8Bit(argv[2])));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtHost"))->setText(QString::fromLocal8Bit(argv[3]));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPort"))->setText(QString::fromLocal8Bit(argv[4]));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtUsername"))->setText(QStringLiteral("u"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("p"));
    QTimer::singleShot(0, dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), &QPushButton::click);
    QTimer::singleShot(QuitAfterMs, &app, [] {
        say("quit");
        mnuMain::instance()->item(QStringLiteral("FileQuit"))->trigger();
    });
    // As the program's main does.
    const int code = app.exec();
    app.setExitCode(code);
    return code;
}

} // namespace

Q_DECLARE_METATYPE(Server)

class TestQuitDuringLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void quitEndsTheProcess_data();
    void quitEndsTheProcess();

    void cleanupTestCase();

private:
    QTemporaryDir m_folder;
    QUdpSocket m_silentNameServer;
    QTcpServer m_silentServer;
    // A listener whose queue of connections to take is full: a connect to
    // it gets no answer at all.
    int m_fullServer = -1;
    int m_queued = -1;
    quint16 m_fullPort = 0;
};

void TestQuitDuringLogin::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_silentServer.listen(QHostAddress::LocalHost));
    // A name server at port 53 (the only port resolv.conf can name) of a
    // loopback address of this run's own, which never answers.
    QHostAddress silent;
    for (int tries = 0; tries < 50 && silent.isNull(); ++tries) {
        const QHostAddress candidate(quint32((127u << 24) | QRandomGenerator::global()->bounded(1u, 0xffffffu)));
        if (m_silentNameServer.bind(candidate, 53))
            silent = candidate;
    }
    QVERIFY2(!silent.isNull(), "no UDP port 53 on the loopback to listen on (the test must run as root)");
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(m_folder.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    QVERIFY(write(QStringLiteral("resolv.conf"),
                  "nameserver " + silent.toString().toLatin1() + "\noptions timeout:30 attempts:2\n"));
    QVERIFY(write(QStringLiteral("nsswitch.conf"), "hosts: files dns\n"));

    m_fullServer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    QVERIFY(m_fullServer >= 0 && ::bind(m_fullServer, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fullServer, 0) == 0
            && ::getsockname(m_fullServer, reinterpret_cast<sockaddr *>(&address), &size) == 0);
    m_fullPort = ntohs(address.sin_port);
    // The queue holds one connection: this one.
    m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(m_queued >= 0 && ::connect(m_queued, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
}

void TestQuitDuringLogin::cleanupTestCase()
{
    for (int fd : {m_queued, m_fullServer})
        if (fd >= 0)
            ::close(fd);
}

void TestQuitDuringLogin::quitEndsTheProcess_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<Server>("server");
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"}) {
        QTest::addRow("%s silent server", type) << type << Server::Silent;
        QTest::addRow("%s server that does not take it", type) << type << Server::Full;
    }
    QTest::newRow("PostgreSQL name never answered") << "PostgreSQL" << Server::NameNeverAnswered;
    QTest::newRow("MySQL name never answered") << "MySQL" << Server::NameNeverAnswered;
}

void TestQuitDuringLogin::quitEndsTheProcess()
{
    QFETCH(QString, type);
    QFETCH(Server, server);
    const bool byName = server == Server::NameNeverAnswered;
    QStringList arguments{QString::fromLatin1(ChildOption), type,
                          byName ? NoAnswerName : QStringLiteral("127.0.0.1"),
                          QString::number(server == Server::Full ? m_fullPort : m_silentServer.serverPort())};
    if (byName)
        arguments << m_folder.path();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QVERIFY(child.waitForStarted());
    QByteArray out;
    QElapsedTimer sinceQuit;
    QElapsedTimer limit;
    limit.start();
    while (child.state() != QProcess::NotRunning && limit.elapsed() < ChildLimitMs) {
        child.waitForReadyRead(20);
        out += child.readAllStandardOutput();
        if (!sinceQuit.isValid() && out.contains("quit\n"))
            sinceQuit.start();
    }
    const qint64 ended = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    out += child.readAllStandardOutput();
    QVERIFY2(!out.contains("FAIL"), out.constData());
    QVERIFY2(ended >= 0, out.constData());
    QVERIFY2(ended < EndsWithinMs, qPrintable(QStringLiteral("the process ended %1 ms after Quit").arg(ended)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], ChildOption) == 0)
        return child(argc, argv);
    PALOMIR_APP_TEST_RUN(TestQuitDuringLogin)
}

#include "tst_quit_during_login.moc"
