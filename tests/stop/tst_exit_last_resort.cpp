// The exit's last resort: a background thread that outlasts the exit's wait
// ends the process there, with the exit code main returns, and no exit
// routine runs (Qt's post routines and atexit's are where client libraries
// are shut down). Each case runs this program again as a child, which ends
// the way the case says; the test watches it from outside.
#include "platform/BackgroundThreads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *const ChildOption = "--child";
constexpr int ChildExitCode = 3;

void postRoutine()
{
    std::fputs("post routine ran\n", stdout);
    std::fflush(stdout);
}

void atexitRoutine()
{
    std::fputs("atexit routine ran\n", stdout);
    std::fflush(stdout);
}

// The child: lets a thread go that ends after threadMs (never, for -1) and
// returns from main as the program does.
int child(int argc, char **argv, int threadMs)
{
    QCoreApplication app(argc, argv);
    ProgramExit exitWait;
    qAddPostRoutine(&postRoutine);
    std::atexit(&atexitRoutine);
    static QSemaphore never;
    const Outcome started = BackgroundThreads::start([threadMs] {
        if (threadMs < 0)
            never.acquire();
        else
            QThread::msleep(static_cast<unsigned long>(threadMs));
    });
    if (!started)
        return 100;
    exitWait.setExitCode(ChildExitCode);
    // The exit's wait starts here; the child's start, slow on a loaded
    // machine, is not the exit's.
    std::printf("closing at %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
    return ChildExitCode;
}

} // namespace

class TestExitLastResort : public QObject {
    Q_OBJECT
private slots:
    void exitEndsWithinItsBound_data();
    void exitEndsWithinItsBound();
};

void TestExitLastResort::exitEndsWithinItsBound_data()
{
    QTest::addColumn<int>("threadMs");
    QTest::addColumn<bool>("routinesRun");
    QTest::newRow("thread ends in time: a normal exit") << 300 << true;
    QTest::newRow("thread never ends: cut short") << -1 << false;
}

void TestExitLastResort::exitEndsWithinItsBound()
{
    QFETCH(int, threadMs);
    QFETCH(bool, routinesRun);
    const int bound = BackgroundThreads::ExitWaitMilliseconds;

    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildOption), QString::number(threadMs)});
    QVERIFY(process.waitForFinished(bound + 20000));
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();
    const QByteArray out = process.readAllStandardOutput();

    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), ChildExitCode);
    const int at = out.indexOf("closing at ");
    QVERIFY2(at >= 0, out.constData());
    const qint64 took = ended - out.mid(at + 11, out.indexOf('\n', at) - at - 11).toLongLong();
    QCOMPARE(out.contains("post routine ran"), routinesRun);
    QCOMPARE(out.contains("atexit routine ran"), routinesRun);
    if (routinesRun) {
        QVERIFY2(took < bound, qPrintable(QString::number(took)));
    } else {
        // The whole wait first, then at once: the last window's close ends
        // the process within 12 s.
        QVERIFY2(took >= bound - 100, qPrintable(QString::number(took)));
        QVERIFY2(took < 12000, qPrintable(QString::number(took)));
    }
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], ChildOption) == 0)
        return child(argc, argv, std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    TestExitLastResort test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exit_last_resort.moc"
