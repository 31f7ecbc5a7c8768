// The program starts in a Wayland-only session: a headless weston of the
// test's own, no X display. Without Qt's Wayland platform plugin it ended at
// once ("Could not find the Qt platform plugin "wayland"").
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Bounds, not pauses: each wait ends as soon as what it waits for holds.
constexpr int StartsWithinMs = 60000;
constexpr int EndsWithinMs = 10000;
constexpr int StaysUpMs = 2000;

// The environment of a Wayland-only desktop session: no X display, and
// nothing that picks Qt's platform for the program.
QProcessEnvironment waylandSession(const QString &runtimeDir, const QString &socket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "WAYLAND_SOCKET", "XAUTHORITY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    return env;
}

} // namespace

class TestWaylandStart : public QObject {
    Q_OBJECT
private slots:
    void programRunsUnderWeston();
};

void TestWaylandStart::programRunsUnderWeston()
{
    const QString program = qEnvironmentVariable("PALOMIR_PROGRAM");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(QStringLiteral("no program at ") + program));

    // The session's runtime folder: private to its user, as the system makes it.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString socket = QStringLiteral("palomir-test-%1").arg(QCoreApplication::applicationPid());
    const QProcessEnvironment session = waylandSession(runtime.path(), socket);

    QProcess weston;
    weston.setProcessEnvironment(session);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                            QStringLiteral("--socket=") + socket, QStringLiteral("--no-config"),
                                            QStringLiteral("--idle-time=0")});
    QVERIFY2(weston.waitForStarted(StartsWithinMs), qPrintable(weston.errorString()));
    const QString socketPath = runtime.filePath(socket);
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(socketPath) || weston.state() != QProcess::Running; },
                             StartsWithinMs),
             "weston did not start");
    QVERIFY2(weston.state() == QProcess::Running, weston.readAll().constData());

    // The program's Wayland calls go to its error output: a window made on
    // the compositor and a picture handed to it show where it runs.
    QTemporaryDir dataHome;
    QProcessEnvironment env = session;
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    env.insert(QStringLiteral("PALOMIR_DATA_HOME"), dataHome.path());
    // No update check against the maker's server.
    env.insert(QStringLiteral("PALOMIR_UPDATE_SERVER"), QStringLiteral("http://127.0.0.1:9"));
    QProcess palomir;
    palomir.setProcessEnvironment(env);
    palomir.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    connect(&palomir, &QProcess::readyRead, this, [&] { output += palomir.readAll(); });
    palomir.start(program, {});
    QVERIFY2(palomir.waitForStarted(StartsWithinMs), qPrintable(palomir.errorString()));
    static const QRegularExpression shown(
        QStringLiteral("xdg_surface@\\d+\\.get_toplevel[\\s\\S]*wl_surface@\\d+\\.attach"));
    const auto shownOrEnded = [&] {
        return shown.match(QString::fromLatin1(output)).hasMatch() || palomir.state() != QProcess::Running;
    };
    QVERIFY2(QTest::qWaitFor(shownOrEnded, StartsWithinMs), "the program showed no window");
    QVERIFY2(palomir.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended: ") + QString::fromLocal8Bit(output.right(2000))));
    QVERIFY(!output.contains("Could not find the Qt platform plugin"));
    // Still running a moment later, its start behind it (the update check
    // against a server that is not there included).
    QTest::qWait(StaysUpMs);
    QVERIFY2(palomir.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended: ") + QString::fromLocal8Bit(output.right(2000))));

    // Ended as a session ends its programs.
    palomir.terminate();
    QVERIFY2(palomir.waitForFinished(EndsWithinMs), "the program did not end");
    weston.terminate();
    QVERIFY(weston.waitForFinished(EndsWithinMs));
}

QTEST_GUILESS_MAIN(TestWaylandStart)
#include "tst_wayland_start.moc"
