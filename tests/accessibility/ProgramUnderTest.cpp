/*
 * Runs the program under test as a child of the test binary and waits until it can be read over
 * AT-SPI. start() relaunches the test's own executable with childOption, a database type and
 * either server settings or a file. The environment turns on the accessibility bridge, sets
 * private data and runtime folders, and names servers that refuse. The child enters childMain,
 * which replaces the message, file, save and link seams, fills the connect dialog and clicks
 * Connect. The seams report to standard output, which the parent reads through output(), and
 * resume() lets a child stopped in the save seam go on.
 */
#include "ProgramUnderTest.h"

#include "app/App.h"
#include "connections/wdwConnect.h"
#include "ui/Seams.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <signal.h>
#include <cstdio>
#include <sys/prctl.h>

namespace {

// The start, the login and the first listing, on a loaded machine.
constexpr int ReadyWithinMs = 60000;
// Nowhere: a check for updates or the support page asked for during a test
// gets a refusal at once.
const QString NoServer = QStringLiteral("http://127.0.0.1:9");
// What the target asks of the child, passed in its environment.
const char RealBoxesVariable[] = "PALOMIR_TEST_REAL_BOXES";
const char SaveToVariable[] = "PALOMIR_TEST_SAVE_TO";

void say(const QString &line)
{
    // Flushed at once, because standard output is a pipe the parent reads while the child still
    // runs.
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setText(QWidget *window, const char *name, const QString &text)
{
    if (auto *field = window->findChild<QLineEdit *>(QLatin1String(name)))
        field->setText(text);
}

} // namespace

int ProgramUnderTest::childMain(int argc, char **argv)
{
    // argv holds the program, childOption and the type, then either the file, or the host followed
    // by port, user name and password. A server target thus gives argc 7, and fewer than four
    // entries mean there is no target.
    if (argc < 4)
        return 2;
    const QString type = QString::fromLocal8Bit(argv[2]);
    const QString where = QString::fromLocal8Bit(argv[3]);
    App app(argc, argv);
    app.Event_Open();
    const bool realBoxes = qEnvironmentVariableIsSet(RealBoxesVariable);
    // The new seam wraps the one it replaces: every message is printed as "message: title: text",
    // and it is still shown as a box only when the test asked for real boxes.
    Seams::message = [realBoxes, box = Seams::message](const QString &message, int icon, const QString &title,
                                                      QWidget *parent) {
        say(QStringLiteral("message: ") + title + QStringLiteral(": ") + message);
        if (realBoxes)
            box(message, icon, title, parent);
    };
    Seams::openFile = [where](QWidget *, const QString &, const QString &) { return where; };
    Seams::saveFile = [saveTo = qEnvironmentVariable(SaveToVariable)](QWidget *, const QString &, const QString &,
                                                                      const QString &) {
        say(QStringLiteral("save file asked"));
        // With a save path set, the child stops itself right after announcing the request, so the
        // test can act before the path is returned; it goes on only when resume() sends SIGCONT.
        if (!saveTo.isEmpty())
            std::raise(SIGSTOP);
        return saveTo;
    };
    Seams::openUrl = [](const QUrl &url) {
        say(QStringLiteral("open ") + url.toString());
        return true;
    };

    wdwConnect *dialog = wdwConnect::instance();
    dialog->show();
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("popDatabaseTypes"));
    // The type is chosen by its shown text; a text the combo box lacks gives index -1, which
    // leaves no entry chosen.
    types->setCurrentIndex(types->findText(type));
    if (argc >= 7) {
        setText(dialog, "txtHost", where);
        setText(dialog, "txtPort", QString::fromLocal8Bit(argv[4]));
        setText(dialog, "txtUsername", QString::fromLocal8Bit(argv[5]));
        setText(dialog, "txtPassword", QString::fromLocal8Bit(argv[6]));
    }
    // The click waits for the event loop, so it runs only once app.exec() below has started.
    QTimer::singleShot(0, dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")), &QPushButton::click);
    // As the program's main does.
    const int code = app.exec();
    app.setExitCode(code);
    return code;
}

ProgramUnderTest::ProgramUnderTest(const AtSpi::Client &client) : m_client(client) {}

ProgramUnderTest::~ProgramUnderTest()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

bool ProgramUnderTest::fail(const QString &why)
{
    // Everything the child has printed so far is appended to the reason, so a failure shows the
    // seam reports that led up to it.
    m_error = why + QStringLiteral("; its output: ") + QString::fromUtf8(output());
    return false;
}

QByteArray ProgramUnderTest::output()
{
    // The pipe is drained into m_output, so each call returns everything printed over the child's
    // life.
    if (m_process)
        m_output += m_process->readAllStandardOutput();
    return m_output;
}

bool ProgramUnderTest::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

bool ProgramUnderTest::resume()
{
    if (!running())
        return false;
    const qint64 pid = m_process->processId();
    // The state field of /proc/<pid>/stat, after the command's closing parenthesis.
    const auto stopped = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The command name may itself contain ')', so the last one is used. In "4242 (prog) T 1",
        // ')' is at index 10 and the state letter at 12.
        return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
    };
    const QDeadlineTimer deadline(ReadyWithinMs);
    // The child may still be on its way to its SIGSTOP, so this waits for the stop; a child not
    // stopped within the minute is not signalled, and false comes back.
    while (!stopped() && !deadline.hasExpired())
        QThread::msleep(5);
    return stopped() && ::kill(pid_t(pid), SIGCONT) == 0;
}

bool ProgramUnderTest::start(const Target &target)
{
    if (!m_dataHome.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's AT-SPI bridge registers whether or not the desktop asks for it.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PALOMIR_DATA_HOME"), m_dataHome.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dataHome.path());
    environment.insert(QStringLiteral("PALOMIR_UPDATE_SERVER"),
                       target.updateServer.isEmpty() ? NoServer : target.updateServer);
    if (target.realBoxes)
        environment.insert(QString::fromLatin1(RealBoxesVariable), QStringLiteral("1"));
    if (!target.saveTo.isEmpty())
        environment.insert(QString::fromLatin1(SaveToVariable), target.saveTo);
    environment.insert(QStringLiteral("PALOMIR_SUPPORT_SERVER"), NoServer);

    QStringList arguments{QString::fromLatin1(childOption), target.type};
    if (target.file.isEmpty())
        arguments << target.host << target.port << target.userName << target.password;
    else
        arguments << target.file;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(QCoreApplication::applicationFilePath(), arguments);
    if (!m_process->waitForStarted(ReadyWithinMs))
        return fail(QStringLiteral("the program did not start"));

    // Ready: the main window shows, and no other window does (the connect
    // dialog closes after its hand-over, the status window after the listing).
    const QDeadlineTimer deadline(ReadyWithinMs);
    QStringList seen;
    while (!deadline.hasExpired()) {
        if (!running())
            return fail(QStringLiteral("the program ended"));
        // Once found, the application node is kept, while the windows are read afresh on every 50
        // ms pass.
        if (m_application.isNull())
            m_application = m_client.application(m_process->processId());
        if (!m_application.isNull()) {
            m_mainWindow = {};
            seen.clear();
            bool others = false;
            for (const AtSpi::Node &window : m_client.children(m_application)) {
                if (!m_client.has(window, AtSpi::State::Showing))
                    continue;
                const QString name = m_client.name(window);
                seen << name;
                if (m_client.role(window) == AtSpi::Role::Frame && name == QLatin1String("Palomir"))
                    m_mainWindow = window;
                else
                    others = true;
            }
            // Ready only when the main frame is showing and no other window is; a status window
            // still up after the main window appears keeps the loop going.
            if (!m_mainWindow.isNull() && !others)
                return true;
        }
        QThread::msleep(50);
    }
    // The failure names the windows that were showing on the last pass, so it shows which one kept
    // the program from being ready.
    return fail(m_application.isNull()
                    ? QStringLiteral("the program never came onto the accessibility bus")
                    : QStringLiteral("the program did not come to its main window alone (windows shown: %1)")
                          .arg(seen.join(QStringLiteral(", "))));
}
