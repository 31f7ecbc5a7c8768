// A login that waits (a server that takes the connection and never answers)
// leaves the windows answering: the connect dialog's Connect, the manager's
// Test Connection and the hand-over's first listing show the status window
// with its Stop; the event loop runs all the while; a real click on Stop
// ends the wait at once, after which nothing is shown and the window keeps
// what the user entered. Run on a desktop of its own under a real window
// manager (openbox, fluxbox or metacity: PALOMIR_TEST_WINDOW_MANAGER), with
// real X input: Stop is clicked where the window is on the screen, so a
// status window that the window manager keeps under the window it waits
// for (fluxbox did, for one transient for no window of the program's) fails.
// The status window comes up centred on the screen at each show, and stands
// above every window of the program, one that comes up during the wait too.
#include "desktop/DesktopInput.h"
#include "desktop/DesktopSession.h"
#include "desktop/XWatch.h"
#include "mainwindow/MainWindowTestSupport.h"

#include "app/modCommon.h"
#include "connections/StoreFunctions.h"
#include "connections/wdwConnect.h"
#include "connections/wdwConnections.h"
#include "mainwindow/StatusWindowWait.h"
#include "mainwindow/wdwLoading.h"
#include "platform/BackgroundThreads.h"
#include "shell/wdwCheckSoftwareUpdate.h"
#include "testsupport/StuckProxy.h"
#include "testsupport/WaitProbes.h"
#include "ui/WaitState.h"
#include "ui/WindowInstance.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <functional>

using namespace DesktopInput;
using namespace MainWindowTest;
using namespace TestSupport;

namespace {

// The window must answer within this while the login waits.
constexpr qint64 AnswersWithinMs = 1000;
// Stop ends the user's wait within this.
constexpr qint64 StopEndsWaitWithinMs = 500;
// When Stop is pressed: well into the login, well short of its timeout.
constexpr int StopAfterMs = 1500;

// Fills the connect dialog's fields for a login of that type.
void fillIn(wdwConnect *dialog, const QString &type, const QString &host, const QString &port, const QString &user,
            const QString &password)
{
    auto *types = control<QComboBox>(dialog, "popDatabaseTypes");
    types->setCurrentIndex(types->findText(type));
    control<QLineEdit>(dialog, "txtHost")->setText(host);
    control<QLineEdit>(dialog, "txtPort")->setText(port);
    control<QLineEdit>(dialog, "txtUsername")->setText(user);
    control<QLineEdit>(dialog, "txtPassword")->setText(password);
}

// Where the keyboard is, for a failure's message.
QString keyboardSeen(QWidget *expected)
{
    QWidget *active = QApplication::activeWindow();
    return QStringLiteral("%1; expected 0x%2; the program's active window: %3 0x%4; a wait runs: %5")
        .arg(XWatch().describeFocus())
        .arg(expected ? expected->winId() : 0, 0, 16)
        .arg(QLatin1String(active ? active->metaObject()->className() : "none"))
        .arg(active ? active->winId() : 0, 0, 16)
        .arg(WaitState::running());
}

// The program's windows up, each with the window it is transient for, for a
// failure's message.
QString windowsSeen(XWatch &x)
{
    QStringList seen;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->testAttribute(Qt::WA_WState_Created))
            seen << QStringLiteral("\"%1\" 0x%2 for 0x%3")
                        .arg(w->windowTitle())
                        .arg(w->winId(), 0, 16)
                        .arg(x.transientFor(quint32(w->winId())), 0, 16);
    return QStringLiteral("; up: ") + seen.join(QStringLiteral(", "));
}

// The window's client area where the X server has it (xwininfo).
bool xWindowGeometry(WId window, QRect &geometry)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!p.waitForFinished(WindowSettlesWithinMs) || p.exitCode() != 0)
        return false;
    int x = -1, y = -1, w = -1, h = -1;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QByteArray l = line.trimmed();
        const int colon = l.indexOf(':');
        const int value = l.mid(colon + 1).trimmed().toInt();
        if (l.startsWith("Absolute upper-left X:"))
            x = value;
        else if (l.startsWith("Absolute upper-left Y:"))
            y = value;
        else if (l.startsWith("Width:"))
            w = value;
        else if (l.startsWith("Height:"))
            h = value;
    }
    geometry = QRect(x, y, w, h);
    return x >= 0 && y >= 0 && w > 0 && h > 0;
}

bool statusShown()
{
    return wdwLoading::existing() && !wdwLoading::existing()->isHidden();
}

} // namespace

class TestDesktopConnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void connectAnswersAndStops_data();
    void connectAnswersAndStops();
    void testConnectionAnswersAndStops();
    void firstListingAnswersAndStops_data();
    void firstListingAnswersAndStops();
    void statusWindowStaysCentred();
    void clickIntoMainWindowKeepsDialogInFront();
    void stopAboveBoxShownDuringWait();
    void keysInMainWindowAfterReconnect();

private:
    // Presses button (a click from code, which starts the command's wait)
    // and, StopAfterMs into it, checks the status window and clicks its
    // Stop for real. Records the longest gap of the event loop until Stop,
    // and how long the command went on after it.
    void pressAndStop(QPushButton *button, const QString &statusText);
    // Run in pressAndStop right after the press, and in its timer before
    // Stop is clicked.
    std::function<void()> m_afterPress;
    std::function<void()> m_beforeStop;

    std::optional<MessageRecorder> m_messages;
    qint64 m_longestGap = -1;
    qint64 m_afterStop = -1;
    QString m_statusSeen;
};

void TestDesktopConnect::initTestCase()
{
    // The main window exists, as after a first connection: the status
    // window stands over it.
    wdwMain *main = freshWindow();
    QVERIFY2(spinUntil([main] { return main->isActiveWindow(); }, WindowSettlesWithinMs),
             "the main window never became active");
}

void TestDesktopConnect::cleanupTestCase()
{
    // Logins let go by a Stop end within their timeout.
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)));
}

void TestDesktopConnect::init()
{
    m_messages.emplace();
    m_longestGap = m_afterStop = -1;
    m_statusSeen.clear();
    m_afterPress = m_beforeStop = nullptr;
}

void TestDesktopConnect::cleanup()
{
    m_messages.reset();
    if (wdwConnect *w = WindowInstance<wdwConnect>::existing())
        w->close();
    if (wdwConnections *w = WindowInstance<wdwConnections>::existing())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(spinUntil(statusWindowHidden, WindowSettlesWithinMs));
}

void TestDesktopConnect::pressAndStop(QPushButton *button, const QString &statusText)
{
    std::optional<Heartbeat> heartbeat;
    heartbeat.emplace();
    QElapsedTimer sinceStop;
    bool stopPressed = false;
    QString stackSeen;
    // Goes with this function, should the command end before it fires.
    QTimer stopLater;
    stopLater.setSingleShot(true);
    connect(&stopLater, &QTimer::timeout, this, [&] {
        m_longestGap = heartbeat->longestGap();
        heartbeat.reset();
        wdwLoading *status = wdwLoading::existing();
        if (!statusShown() || status->cmdStop->isHidden())
            return; // the command ends by itself, failing the test
        m_statusSeen = status->txtStatus->text();
        // On the screen by now, where the window manager put it.
        if (!spinUntil([status] { return status->windowHandle() && status->windowHandle()->isExposed(); },
                       WindowSettlesWithinMs))
            return;
        // The program hears of the place of a window without a frame a
        // moment after the map (openbox): Stop is clicked where it is.
        const QPoint middle = status->screen()->availableGeometry().center();
        if (!spinUntil([&] { return status->geometry().contains(middle); }, WindowSettlesWithinMs))
            return;
        if (m_beforeStop)
            m_beforeStop();
        // Clicked once the window manager has stacked the windows as asked:
        // on a busy machine it takes its time.
        const QPoint stop = status->cmdStop->mapToGlobal(status->cmdStop->rect().center());
        XWatch x;
        QElapsedTimer sinceLooked;
        sinceLooked.start();
        const auto onTop = [&] { return x.showsAt(quint32(status->winId()), stop.x(), stop.y()); };
        // Seen while the login still waits: the window manager's stack and
        // what it holds of the status window, should Stop stay covered.
        constexpr int SeenAfterMs = 4000;
        bool held = spinUntil(onTop, SeenAfterMs);
        if (!held) {
            stackSeen = QStringLiteral("; Stop was not on top for %1 ms: \"%2\" stood there; the status window "
                                       "0x%3 is transient for 0x%4, states: %5; %6")
                            .arg(sinceLooked.elapsed())
                            .arg(x.nameAt(stop.x(), stop.y()))
                            .arg(status->winId(), 0, 16)
                            .arg(x.transientFor(quint32(status->winId())), 0, 16)
                            .arg(x.states(quint32(status->winId())).join(QLatin1Char(' ')) + QLatin1String("; ")
                                 + x.mapping(quint32(status->winId()))
                                 + QLatin1String(status->windowHandle()->isExposed() ? ", exposed" : ", not exposed"))
                            .arg(keyboardSeen(nullptr) + windowsSeen(x));
            held = spinUntil(onTop, WindowSettlesWithinMs - SeenAfterMs);
        }
        if (held)
            stackSeen.clear();
        // Heard of after xdotool is done, at times.
        connect(status->cmdStop, &QPushButton::pressed, &stopLater, [&] { stopPressed = true; });
        if (click(status->cmdStop))
            sinceStop.start();
    });
    stopLater.start(StopAfterMs);
    button->click();
    if (m_afterPress)
        m_afterPress();
    // The wait ends with the Stop, or by itself, failing the test below.
    spinUntil([&] { return !stopLater.isActive() && !WaitState::running(); }, WindowSettlesWithinMs);
    if (heartbeat)
        m_longestGap = heartbeat->longestGap();
    if (sinceStop.isValid())
        m_afterStop = sinceStop.elapsed();
    QVERIFY2(m_longestGap < AnswersWithinMs,
             qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(m_longestGap)));
    QCOMPARE(m_statusSeen, statusText);
    QVERIFY2(m_afterStop >= 0 && m_afterStop < StopEndsWaitWithinMs,
             qPrintable(QStringLiteral("the wait went on for %1 ms after Stop").arg(m_afterStop)));
    QVERIFY2(stopPressed, qPrintable(QStringLiteral("the click on Stop went to another window") + stackSeen));
    QVERIFY(spinUntil(statusWindowHidden, WindowSettlesWithinMs));
}

void TestDesktopConnect::connectAnswersAndStops_data()
{
    QTest::addColumn<QString>("type");
    for (const char *type : {"PostgreSQL", "MySQL", "SQL Server"})
        QTest::newRow(type) << type;
}

void TestDesktopConnect::connectAnswersAndStops()
{
    QFETCH(QString, type);
    SilentServer silent;
    wdwMain *main = wdwMain::instance();
    main->setConnection({.host = QStringLiteral("untouched")});

    QPointer<wdwConnect> dialog = wdwConnect::instance();
    dialog->show();
    QVERIFY2(cameForward(dialog), qPrintable(keyboardSeen(dialog)));
    fillIn(dialog, type, QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("u"), QStringLiteral("p"));

    pressAndStop(control<QPushButton>(dialog, "cmdConnect"), QStringLiteral("Connecting."));

    // Nothing shown; the dialog keeps the entries; nothing handed over.
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(control<QLineEdit>(dialog, "txtPort")->text(), silent.port());
    QCOMPARE(control<QLineEdit>(dialog, "txtPassword")->text(), QStringLiteral("p"));
    QCOMPARE(main->Host(), QStringLiteral("untouched"));
}

void TestDesktopConnect::testConnectionAnswersAndStops()
{
    SilentServer silent;
    QVERIFY(modCommon::AddConnection(QStringLiteral("silent"), QStringLiteral("PostgreSQL"),
                                     QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("u"))
                .ok());
    App::instance()->FileManageConnections();
    QPointer<wdwConnections> manager = WindowInstance<wdwConnections>::existing();
    QVERIFY(manager);
    QVERIFY2(cameForward(manager), qPrintable(keyboardSeen(manager)));
    auto *list = control<QTreeWidget>(manager, "lstConnections");
    list->setCurrentItem(list->findItems(QStringLiteral("silent"), Qt::MatchExactly, 0).value(0));
    control<QPushButton>(manager, "cmdEditConnection")->click();
    control<QLineEdit>(manager, "txtPassword")->setText(QStringLiteral("p"));

    pressAndStop(control<QPushButton>(manager, "cmdTestConnection"), QStringLiteral("Connecting."));

    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    QVERIFY(manager && manager->isVisible());
    QCOMPARE(control<QLineEdit>(manager, "txtPassword")->text(), QStringLiteral("p"));
    QCOMPARE(control<QLineEdit>(manager, "txtPort")->text(), silent.port());
}

void TestDesktopConnect::firstListingAnswersAndStops_data()
{
    QTest::addColumn<bool>("managerLate");
    QTest::newRow("window manager in time") << false;
    // Paused from before the press until the listing is shown, as a
    // manager on a loaded machine may be: the login answers before its
    // status window is mapped, so that window's hide is held and the
    // listing's show keeps it up. Made transient for the dialog, which
    // closes next, it was kept under the main window, out of the click's
    // reach.
    QTest::newRow("window manager late") << true;
}

// The login passes; the first listing's connection, the server's second,
// is taken and never answered.
void TestDesktopConnect::firstListingAnswersAndStops()
{
    QFETCH(bool, managerLate);
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    const StuckProxy proxy(serverTarget(QStringLiteral("PostgreSQL")));
    const ConnectionTarget through = proxy.target();
    wdwMain *main = wdwMain::instance();
    for (QTreeWidget *list : {main->lstDatabaseNames, main->lstSchemaNames, main->lstTableViewNames})
        new QTreeWidgetItem(list, {QStringLiteral("left over")});

    QPointer<wdwConnect> dialog = wdwConnect::instance();
    dialog->show();
    QVERIFY2(cameForward(dialog), qPrintable(keyboardSeen(dialog)));
    fillIn(dialog, QStringLiteral("PostgreSQL"), through.host, through.port, through.userName, through.password);

    DesktopSession *desktop = DesktopSession::current();
    WId loginWindow = 0;
    WId listingWindow = 0;
    QTimer resume;
    const auto goesOn = qScopeGuard([&] {
        if (managerLate && desktop)
            desktop->pauseWindowManager(false);
    });
    if (managerLate) {
        QVERIFY(desktop && desktop->pauseWindowManager(true));
        m_afterPress = [&] {
            if (statusShown())
                loginWindow = wdwLoading::existing()->winId();
            resume.start(5);
        };
        connect(&resume, &QTimer::timeout, this, [&] {
            wdwLoading *status = wdwLoading::existing();
            if (!statusShown() || status->txtStatus->text() != QLatin1String("Listing databases."))
                return;
            listingWindow = status->winId();
            resume.stop();
            desktop->pauseWindowManager(false);
        });
    }

    pressAndStop(control<QPushButton>(dialog, "cmdConnect"), QStringLiteral("Listing databases."));
    // The listing kept the login's window.
    if (managerLate)
        QCOMPARE(listingWindow, loginWindow);

    // The connection was handed over; its listing stopped, with nothing
    // shown and the lists left empty; the dialog closed as after any listing.
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    QCOMPARE(main->DatabaseType(), DatabaseKind::PostgreSql);
    QCOMPARE(main->Port(), through.port);
    for (QTreeWidget *list : {main->lstDatabaseNames, main->lstSchemaNames, main->lstTableViewNames})
        QCOMPARE(list->topLevelItemCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog.isNull());
    QCOMPARE(proxy.connections(), 2);
}

// Each show of the status window maps a new native window, which the window
// manager places: it must still come up centred on the screen, at the same
// place every time (openbox put it 20 px lower from the second show on).
void TestDesktopConnect::statusWindowStaysCentred()
{
    wdwMain *main = wdwMain::instance();
    QList<QRect> shown;
    for (int show = 0; show < 4; ++show) {
        const StatusWindowWait wait(main, QStringLiteral("Centred."), [] {});
        wdwLoading *status = wdwLoading::existing();
        QVERIFY(spinUntil([status] { return status->windowHandle() && status->windowHandle()->isExposed(); },
                          WindowSettlesWithinMs));
        // Where the X server has it, once the window manager is done placing it.
        spinUntil([] { return false; }, 300);
        QRect at;
        QVERIFY(xWindowGeometry(status->winId(), at));
        shown << at;
    }
    const QRect screen = main->screen()->availableGeometry();
    for (const QRect &at : std::as_const(shown)) {
        QCOMPARE(at.topLeft(), shown.first().topLeft());
        // The window's frame adds its title bar above the client area.
        QVERIFY2(std::abs(at.center().x() - screen.center().x()) <= 2
                     && std::abs(at.center().y() - screen.center().y()) <= 30,
                 qPrintable(QStringLiteral("at %1,%2 on a screen centred at %3,%4")
                                .arg(at.center().x())
                                .arg(at.center().y())
                                .arg(screen.center().x())
                                .arg(screen.center().y())));
    }
}

// File > Connect... over the main window, a login that waits, and one click
// into the main window meanwhile, as an impatient user goes: the dialog and
// the status window over it stay in front (Stop is clicked where it shows),
// and once the wait is over the keys the user types go to the dialog, not
// into the main window's form.
void TestDesktopConnect::clickIntoMainWindowKeepsDialogInFront()
{
    SilentServer silent;
    wdwMain *main = wdwMain::instance();
    main->show();
    QLineEdit *criteria = main->txtValueLowerRange[0];
    criteria->clear();
    criteria->setVisible(true);
    App::instance()->FileConnect();
    QPointer<wdwConnect> dialog = WindowInstance<wdwConnect>::existing();
    QVERIFY(dialog);
    QVERIFY2(cameForward(dialog), qPrintable(keyboardSeen(dialog)));
    fillIn(dialog, QStringLiteral("PostgreSQL"), QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("u"),
           QStringLiteral("p"));
    auto *user = control<QLineEdit>(dialog, "txtUsername");
    user->setFocus();

    bool clicked = false;
    m_beforeStop = [&] {
        // Into the main window, away from the dialog: where the form is.
        const QRect away = dialog->frameGeometry();
        QPoint at = main->mapToGlobal(QPoint(20, main->height() - 20));
        if (away.contains(at))
            at = main->mapToGlobal(QPoint(main->width() - 20, main->height() - 20));
        clicked = xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")});
        // The window manager has dealt with the click once the program has
        // heard of it; a little more for its restacking.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() > 300; }, 1000);
    };
    pressAndStop(control<QPushButton>(dialog, "cmdConnect"), QStringLiteral("Connecting."));
    QVERIFY(clicked);
    QVERIFY(dialog && dialog->isVisible());

    // The user types on, without a click.
    QVERIFY(typeText(QStringLiteral("sr")));
    QVERIFY2(spinUntil([&] { return user->text() == QLatin1String("usr"); }, 5000),
             qPrintable(QStringLiteral("the dialog's field holds \"%1\", the main window's \"%2\"")
                            .arg(user->text(), criteria->text())));
    QVERIFY(criteria->text().isEmpty());
}

// The update check's window, up before a login that waits, gets its answer
// box during the wait, as an unreachable update server gives it: window
// managers stack the box, and the window it stands over, above the status
// window, over its Stop.
void TestDesktopConnect::stopAboveBoxShownDuringWait()
{
    SilentServer silent;
    // Takes the check's request and never answers: the check window stays up.
    QTcpServer updateServer;
    QVERIFY(updateServer.listen(QHostAddress::LocalHost));
    qputenv("PALOMIR_UPDATE_SERVER", QStringLiteral("http://127.0.0.1:%1").arg(updateServer.serverPort()).toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("PALOMIR_UPDATE_SERVER"); });
    App::instance()->FileCheckUpdates();
    QPointer<wdwCheckSoftwareUpdate> check = WindowInstance<wdwCheckSoftwareUpdate>::existing();
    QVERIFY(check);
    const auto closed = qScopeGuard([&check] {
        if (check)
            check->close();
    });
    QVERIFY(spinUntil([&] { return check->windowHandle() && check->windowHandle()->isExposed(); },
                      WindowSettlesWithinMs));

    QPointer<wdwConnect> dialog = wdwConnect::instance();
    dialog->show();
    QVERIFY2(cameForward(dialog), qPrintable(keyboardSeen(dialog)));
    fillIn(dialog, QStringLiteral("PostgreSQL"), QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("u"),
           QStringLiteral("p"));

    m_beforeStop = [&] {
        // As the program's boxes come: modal within the check's window.
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Software Update"),
                                    QStringLiteral("The update server could not be contacted. Please check your "
                                                   "internet connection, and try again later."),
                                    QMessageBox::Ok, check);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->show();
        spinUntil([box] { return box->windowHandle() && box->windowHandle()->isExposed(); }, WindowSettlesWithinMs);
        // The window manager focuses and stacks it a moment after the map.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() > 500; }, 1000);
        // Brought forward once more, as a task bar does, and as a busy
        // machine's window manager may stack the box after the program's
        // raise: fluxbox then kept the status window under it, refusing
        // its raises for good.
        wdwLoading *status = wdwLoading::existing();
        const QPoint stop = status->cmdStop->mapToGlobal(status->cmdStop->rect().center());
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(box->winId())}));
        // Until the window manager has done so: a click before would meet
        // the box on its way up.
        XWatch x;
        spinUntil([&] { return !x.showsAt(quint32(status->winId()), stop.x(), stop.y()); }, 3000);
    };
    pressAndStop(control<QPushButton>(dialog, "cmdConnect"), QStringLiteral("Connecting."));
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
}

// File > Connect... over the main window, then Connect: once the dialog has
// handed over and closed, the keys typed next reach the main window (icewm
// left its focus on a window of its own now and then, on a loaded machine).
void TestDesktopConnect::keysInMainWindowAfterReconnect()
{
    REQUIRE_SERVER(QStringLiteral("PostgreSQL"));
    const ConnectionTarget server = serverTarget(QStringLiteral("PostgreSQL"));
    wdwMain *main = wdwMain::instance();
    KeyLog keys(main->windowHandle());
    constexpr int Rounds = 4;
    for (int round = 0; round < Rounds; ++round) {
        App::instance()->FileConnect();
        QPointer<wdwConnect> dialog = WindowInstance<wdwConnect>::existing();
        QVERIFY(dialog);
        QVERIFY2(cameForward(dialog), qPrintable(keyboardSeen(dialog)));
        fillIn(dialog, QStringLiteral("PostgreSQL"), server.host, server.port, server.userName, server.password);
        control<QPushButton>(dialog, "cmdConnect")->click();
        QVERIFY(spinUntil([&] { return !dialog && !WaitState::running() && statusWindowHidden(); },
                          WindowSettlesWithinMs));
        QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
        keys.text.clear();
        QVERIFY(typeText(QStringLiteral("k")));
        QVERIFY2(spinUntil([&] { return keys.text == QLatin1String("k"); }, 5000),
                 qPrintable(QStringLiteral("round %1: the key went to no window of the main window's; the keyboard "
                                           "is with %2")
                                .arg(round)
                                .arg(QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName()
                                                                    : QStringLiteral("no window of the program's"))));
    }
}

PALOMIR_DESKTOP_TEST_MAIN(TestDesktopConnect)

#include "tst_desktop_connect.moc"
