// Keys the user types into the main window reach it after the status window
// has come and gone: after quick searches, after choosing a table, after a
// search started with Return. Run on a desktop of its own under a real
// window manager (openbox, fluxbox or metacity: PALOMIR_TEST_WINDOW_MANAGER),
// with real X input (xdotool): a window manager's activation of a window
// that is already hidden is what loses the keys, and neither offscreen runs
// nor a bare X server have one. A watch on the X server sees whether the
// status window is ever asked to be activated or given the keyboard; the
// window also comes up when a long wait follows a quick one, its Stop takes
// the mouse, and the main window's close box stays shut meanwhile.
#include "desktop/DesktopInput.h"
#include "desktop/DesktopSession.h"
#include "desktop/XWatch.h"
#include "mainwindow/MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "mainwindow/wdwLoading.h"
#include "ui/WaitState.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <optional>

using namespace DesktopInput;
using namespace MainWindowTest;

namespace {

// The rounds of each kind: on a busy machine fluxbox lost the keys in about
// one round in thirty, metacity in one of seven Return rounds.
constexpr int SearchRounds = 100;
constexpr int ChoiceRounds = 40;
constexpr int ReturnRounds = 20;
// A bound, not a pause, as DesktopInput's.
constexpr int KeysArriveWithinMs = 5000;

const QStringList kTables{QStringLiteral("pets"), QStringLiteral("toys")};

bool statusGone()
{
    return !wdwLoading::existing() || wdwLoading::existing()->isHidden();
}

QString focusWindowName()
{
    const QWindow *focus = QGuiApplication::focusWindow();
    if (!focus)
        return QStringLiteral("no window");
    return focus->objectName() + (focus->isVisible() ? QString() : QStringLiteral(" (hidden)"));
}

} // namespace

class TestDesktopFocus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keysReachFormAfterChoosingTable();
    void keysReachFormAfterSearch();
    void keysReachWindowAfterSearchWithReturn();
    void statusWindowShownAWhileStopsWithMouse();
    void statusWindowHasOnlyItsOwnTitleBar();
    void minimisedStatusWindowLeavesKeysInReach();
    void restoredGroupLeavesKeysInReach();
    void statusWindowComesUpAfterQuickOne();
    void clickGivesKeysBackFromHiddenWindow();
    void activationOfHiddenStatusWindowGoesBack();

private:
    bool chooseTable(const QString &table);
    // Starts a search that runs for minutes unless stopped; its status
    // window is on the screen.
    void startEndlessSearch();
    // Minimises the status window as a window manager's key would.
    void minimiseStatusWindow();
    bool searchEnded(const QPointer<DisplayResultsThread> &before);
    bool backToCriteria();
    // Clicks the first criteria value field, emptied, and types text into it.
    void typeIntoFirstValue(const QString &text);
    // True when the text typed has reached the first criteria value field.
    bool arrived(const QString &text);
    // After a lost round, the keyboard back the only way a user found:
    // minimising the window and restoring it.
    void restoreKeyboard();
    // Fails the test when the status window was ever a focus target.
    void verifyStatusNeverFocusTarget();
    bool eventFilter(QObject *watched, QEvent *e) override;
    void verifyNoLoss(const QStringList &lost, int rounds, qint64 ms);

    QTemporaryDir m_dir;
    wdwMain *m_window = nullptr;
    std::optional<TestSupport::MessageRecorder> m_messages;
    XWatch *m_watch = nullptr;
    QStringList m_statusFocused;
};

void TestDesktopFocus::initTestCase()
{
    std::fprintf(stderr, "window manager: %s\n", qPrintable(DesktopSession::windowManagerFromEnvironment()));
    const QString file = m_dir.filePath(QStringLiteral("two_rows.sqlite"));
    QStringList fixture;
    for (const QString &t : kTables)
        fixture << QStringLiteral("create table %1 (name text, weight numeric)").arg(t)
                << QStringLiteral("insert into %1 values ('Rex', 12.5), ('Tom', 4.2)").arg(t);
    QVERIFY(TestSupport::writeSqliteFile(file, fixture));

    m_messages.emplace();
    m_window = freshWindow();
    m_window->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = file});
    m_window->PopulateListTablesViews(m_window->connectionDetails(), QString());
    QVERIFY(spinUntil([] { return !WaitState::running(); }, WindowSettlesWithinMs));
    QCOMPARE(rows(m_window->lstTableViewNames), kTables);
    m_window->show();
    // The window manager has taken the window and given it the focus.
    QVERIFY2(spinUntil([this] { return m_window->isActiveWindow(); }, WindowSettlesWithinMs),
             "the main window never became active");

    // The status window's X window is watched from its first show on.
    m_watch = new XWatch(this);
    QVERIFY(m_watch->connected());
    wdwLoading *status = wdwLoading::instance(m_window);
    // Shown once for its platform window: QWidget::winId() would give every
    // child of the main window a native window of its own as well.
    status->show();
    status->hide();
    QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
    QVERIFY(status->windowHandle());
    m_watch->watch(static_cast<quint32>(status->windowHandle()->winId()));
    // It gets a new X window for each show: the watch follows it there
    // before it is mapped.
    status->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
        const wdwLoading *s = wdwLoading::existing();
        if (w && s && w == s->windowHandle())
            m_statusFocused << (s->isHidden() ? QStringLiteral("focus window while hidden")
                                              : QStringLiteral("focus window while shown"));
    });
}

bool TestDesktopFocus::chooseTable(const QString &table)
{
    QTreeWidgetItem *row = rowNamed(m_window->lstTableViewNames, table);
    if (!row)
        return false;
    QTreeWidget *list = m_window->lstTableViewNames;
    // On the name: the row runs on far beyond the list's right edge.
    const QRect cell = list->visualItemRect(row);
    if (!click(list->viewport(), QPoint(cell.left() + 40, cell.center().y())))
        return false;
    return spinUntil(
        [&] { return m_window->TableViewName() == table && m_window->cmdSearch->isEnabled() && statusGone(); },
        WindowSettlesWithinMs);
}

bool TestDesktopFocus::searchEnded(const QPointer<DisplayResultsThread> &before)
{
    // The last search's thread may be let go and the next one made at its address.
    wdwMain *w = m_window;
    return spinUntil(
        [w, &before] {
            return w->DRT() && (!before || w->DRT() != before.data()) && w->DRT()->isFinished() && statusGone()
                   && w->tabQuerySearch->currentIndex() == wdwMain::PageResults;
        },
        WindowSettlesWithinMs);
}

bool TestDesktopFocus::backToCriteria()
{
    // As the user goes: a click on the tab.
    wdwMain *w = m_window;
    QTabBar *tabs = w->tabQuerySearch->tabBar();
    return click(tabs, tabs->tabRect(wdwMain::PageCriteria).center())
           && spinUntil([w] { return w->tabQuerySearch->currentIndex() == wdwMain::PageCriteria; },
                        WindowSettlesWithinMs);
}

void TestDesktopFocus::typeIntoFirstValue(const QString &text)
{
    QLineEdit *field = m_window->txtValueLowerRange[0];
    field->clear();
    QVERIFY(clickThenType(field, text));
}

bool TestDesktopFocus::arrived(const QString &text)
{
    QLineEdit *field = m_window->txtValueLowerRange[0];
    if (spinUntil([&] { return field->text() == text; }, KeysArriveWithinMs))
        return true;
    std::fprintf(stderr, "  typed \"%s\", the field holds \"%s\", the keyboard goes to %s; %s\n", qPrintable(text),
                 qPrintable(field->text()), qPrintable(focusWindowName()), qPrintable(m_watch->describeFocus()));
    return false;
}

void TestDesktopFocus::restoreKeyboard()
{
    const QString id = QString::number(m_window->windowHandle()->winId());
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), id}));
    QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}));
    QVERIFY(spinUntil([this] { return QGuiApplication::focusWindow() == m_window->windowHandle(); },
                      WindowSettlesWithinMs));
}

bool TestDesktopFocus::eventFilter(QObject *watched, QEvent *e)
{
    const wdwLoading *status = wdwLoading::existing();
    if (e->type() == QEvent::WinIdChange && watched == status && status->windowHandle())
        m_watch->watch(static_cast<quint32>(status->windowHandle()->winId()));
    return QObject::eventFilter(watched, e);
}

void TestDesktopFocus::verifyStatusNeverFocusTarget()
{
    const QStringList seen = m_watch->seen() + m_statusFocused;
    m_watch->clear();
    m_statusFocused.clear();
    QVERIFY2(seen.isEmpty(),
             qPrintable(QStringLiteral("the status window was a focus target: ") + seen.join(QStringLiteral(", "))));
}

void TestDesktopFocus::verifyNoLoss(const QStringList &lost, int rounds, qint64 ms)
{
    // Printed either way: the counts are what a run on a busy machine reports.
    std::fprintf(stderr, "%s: keys lost in %d of %d rounds (%lld ms)\n", QTest::currentTestFunction(),
                 int(lost.size()), rounds, ms);
    QVERIFY(m_messages->messages.isEmpty());
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("keys lost in %1 of %2 rounds: %3")
                                            .arg(lost.size())
                                            .arg(rounds)
                                            .arg(lost.join(QLatin1Char(' ')))));
    verifyStatusNeverFocusTarget();
}

void TestDesktopFocus::keysReachFormAfterChoosingTable()
{
    QElapsedTimer clock;
    clock.start();
    QStringList lost;
    for (int round = 0; round < ChoiceRounds; ++round) {
        const QString table = kTables[round % kTables.size()];
        QVERIFY2(chooseTable(table), qPrintable(table));
        const QString text = QStringLiteral("choice%1").arg(round);
        typeIntoFirstValue(text);
        if (QTest::currentTestFailed())
            return;
        if (!arrived(text)) {
            lost << text;
            restoreKeyboard();
        }
    }
    verifyNoLoss(lost, ChoiceRounds, clock.elapsed());
}

void TestDesktopFocus::keysReachFormAfterSearch()
{
    wdwMain *w = m_window;
    QVERIFY(chooseTable(kTables[0]));
    QElapsedTimer clock;
    clock.start();
    QStringList lost;
    for (int round = 0; round <= SearchRounds; ++round) {
        if (round > 0) {
            QVERIFY(backToCriteria());
            const QString text = QStringLiteral("search%1").arg(round);
            typeIntoFirstValue(text);
            if (QTest::currentTestFailed())
                return;
            if (!arrived(text)) {
                lost << text;
                restoreKeyboard();
            }
        }
        if (round == SearchRounds)
            break;
        // Search, pressed with the mouse; the two rows come at once.
        const QPointer<DisplayResultsThread> before = w->DRT();
        QVERIFY(click(w->cmdSearch));
        QVERIFY2(searchEnded(before), "the search did not end");
    }
    verifyNoLoss(lost, SearchRounds, clock.elapsed());
}

void TestDesktopFocus::keysReachWindowAfterSearchWithReturn()
{
    // Return in a criteria field runs the search; the user types straight
    // on, without a click, once it has ended.
    wdwMain *w = m_window;
    QVERIFY(chooseTable(kTables[1]));
    KeyLog log(w->windowHandle());
    QElapsedTimer clock;
    clock.start();
    QStringList lost;
    for (int round = 0; round < ReturnRounds; ++round) {
        if (w->tabQuerySearch->currentIndex() != wdwMain::PageCriteria)
            QVERIFY(backToCriteria());
        QLineEdit *field = w->txtValueLowerRange[0];
        field->clear();
        QVERIFY(click(field));
        QVERIFY(spinUntil([field] { return field->hasFocus(); }, WindowSettlesWithinMs));
        const QPointer<DisplayResultsThread> before = w->DRT();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY2(searchEnded(before), "the search did not end");
        log.text.clear();
        const QString text = QStringLiteral("then%1").arg(round);
        QVERIFY(typeText(text));
        if (!spinUntil([&] { return log.text == text; }, KeysArriveWithinMs)) {
            std::fprintf(stderr, "  typed \"%s\", the window had \"%s\", the keyboard goes to %s\n",
                         qPrintable(text), qPrintable(log.text), qPrintable(focusWindowName()));
            lost << text;
            restoreKeyboard();
        }
    }
    verifyNoLoss(lost, ReturnRounds, clock.elapsed());
}

void TestDesktopFocus::startEndlessSearch()
{
    wdwMain *w = m_window;
    if (w->TableViewName().isEmpty())
        QVERIFY(chooseTable(kTables[0]));
    // Its first row at once, then one row in fifty million: minutes of
    // counting, and hardly any rows held, unless Stop interrupts it.
    const QString endless = QStringLiteral("with recursive s(x) as (select 1 union all select x + 1 from s "
                                           "where x < 4000000000) select x from s where x % 50000000 = 1");
    QCOMPARE(w->ShowResults(endless, w->connectionDetails()), 0);
    wdwLoading *status = wdwLoading::existing();
    QVERIFY(status);
    QVERIFY(spinUntil([status] { return status->windowHandle() && status->windowHandle()->isExposed(); },
                      WindowSettlesWithinMs));
    // Where the window manager has put it, centred on the screen: the
    // program hears of the place of a window without a frame a moment after
    // the map (openbox), and clicks go where the program says it is.
    const QPoint middle = status->screen()->availableGeometry().center();
    QVERIFY(spinUntil([&] { return status->geometry().contains(middle); }, WindowSettlesWithinMs));
}

void TestDesktopFocus::statusWindowShownAWhileStopsWithMouse()
{
    // A long search: the status window stays up, the window manager has all
    // the time it takes; it still never gives it the keyboard, and Stop is
    // pressed with the mouse.
    wdwMain *w = m_window;
    startEndlessSearch();
    if (QTest::currentTestFailed())
        return;
    wdwLoading *status = wdwLoading::existing();
    // The main window's close box and a click into it, as an impatient
    // user goes: the window stays, the search goes on.
    QVERIFY(m_watch->askToClose(static_cast<quint32>(w->windowHandle()->winId())));
    QVERIFY(click(w->txtValueLowerRange[0]));
    QVERIFY(typeText(QStringLiteral("xyz")));
    QPointer<DisplayResultsThread> thread = w->DRT();
    QVERIFY(thread);
    QVERIFY(!thread->isFinished());
    QVERIFY(w->isVisible());
    QVERIFY(click(status->cmdStop));
    QVERIFY2(spinUntil([&] { return !thread || thread->isFinished(); }, WindowSettlesWithinMs),
             "Stop pressed with the mouse did not end the search");
    QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
    verifyStatusNeverFocusTarget();
    QVERIFY(backToCriteria());
    typeIntoFirstValue(QStringLiteral("after"));
    QVERIFY(arrived(QStringLiteral("after")));
}

void TestDesktopFocus::statusWindowHasOnlyItsOwnTitleBar()
{
    // The status window has a title bar, "Status", and no button: no close
    // box, no minimise or maximise button, and no entry in the task lists. The window manager adds no frame
    // with buttons of its own (openbox drew all three); the window's own
    // title bar moves it, and the window is still never a focus target.
    wdwMain *w = m_window;
    startEndlessSearch();
    if (QTest::currentTestFailed())
        return;
    wdwLoading *status = wdwLoading::existing();
    QPointer<DisplayResultsThread> thread = w->DRT();
    QVERIFY(thread);
    // At most a border line of the manager's: no title bar.
    const QMargins frame = status->windowHandle()->frameMargins();
    QVERIFY2(frame.top() < 5 && frame.left() < 5 && frame.right() < 5 && frame.bottom() < 5,
             qPrintable(QStringLiteral("the window manager's frame around the status window: %1 %2 %3 %4")
                            .arg(frame.left())
                            .arg(frame.top())
                            .arg(frame.right())
                            .arg(frame.bottom())));
    auto *title = status->findChild<QWidget *>(QStringLiteral("statusTitleBar"));
    QVERIFY(title && title->isVisible());
    QCOMPARE(status->windowTitle(), QStringLiteral("Status"));
    // No entry in a task bar or a pager, where a click would minimise it alone.
    const QStringList states = m_watch->states(static_cast<quint32>(status->windowHandle()->winId()));
    QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))
                 && states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")),
             qPrintable(states.join(QLatin1Char(' '))));

    // Where the window manager has put it, once it stays there: on a busy
    // machine its last word on the new window can come late.
    QPoint was = status->pos();
    QElapsedTimer still;
    still.start();
    spinUntil(
        [&] {
            if (status->pos() != was) {
                was = status->pos();
                still.restart();
            }
            return still.elapsed() > 300;
        },
        WindowSettlesWithinMs);
    // Dragged by its title bar, with the button held as a user holds it.
    const QPoint from = title->mapToGlobal(title->rect().center());
    const QPoint by(60, 40);
    QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(from.x()),
                     QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    QElapsedTimer held;
    held.start();
    spinUntil([&] { return held.elapsed() > 300; }, 1000);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + by * step / 4;
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        held.restart();
        spinUntil([&] { return held.elapsed() > 100; }, 1000);
    }
    QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QVERIFY2(spinUntil([&] { return status->pos() == was + by; }, WindowSettlesWithinMs),
             qPrintable(QStringLiteral("the status window moved by %1, %2")
                            .arg(status->pos().x() - was.x())
                            .arg(status->pos().y() - was.y())));
    QVERIFY(thread && !thread->isFinished());
    QVERIFY(click(status->cmdStop));
    QVERIFY2(spinUntil([&] { return !thread || thread->isFinished(); }, WindowSettlesWithinMs),
             "Stop pressed with the mouse did not end the search");
    QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
    verifyStatusNeverFocusTarget();
}

void TestDesktopFocus::minimiseStatusWindow()
{
    wdwLoading *status = wdwLoading::existing();
    QVERIFY(xdotool({QStringLiteral("windowminimize"), QString::number(status->windowHandle()->winId())}));
    // Gone from the screen, for the manager's own reasons, or back at once.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&] { return settle.elapsed() > 1000; }, 2000);
}

void TestDesktopFocus::minimisedStatusWindowLeavesKeysInReach()
{
    // No button minimises the status window, but a window manager may still
    // (a key of its own, fluxbox iconifying the window's group). The
    // keyboard is never left on no window: the space bar still stops the
    // search, and a click into the main window brings the status window and
    // the keys back.
    wdwMain *w = m_window;
    for (const bool clickFirst : {false, true}) {
        startEndlessSearch();
        if (QTest::currentTestFailed())
            return;
        const QString table = w->TableViewName();
        wdwLoading *status = wdwLoading::existing();
        QPointer<DisplayResultsThread> thread = w->DRT();
        minimiseStatusWindow();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(thread && !thread->isFinished());
        // openbox minimises the whole group, the main window with it: the
        // user brings it back as from a task bar, and sees both again once
        // openbox has drawn them growing back (it takes no click meanwhile).
        if (!w->windowHandle()->isExposed()) {
            QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(w->windowHandle()->winId())}));
            QVERIFY(spinUntil([status] { return status->windowHandle()->isExposed(); }, WindowSettlesWithinMs));
            QElapsedTimer grown;
            grown.start();
            spinUntil([&] { return grown.elapsed() > 1000; }, 2000);
        }
        QVERIFY(spinUntil([w] { return w->windowHandle()->isExposed(); }, WindowSettlesWithinMs));
        if (clickFirst) {
            // Into the table list: held, it chooses nothing (the space bar
            // must not overtake it, or it comes after the wait).
            QVERIFY(clickReached(w->lstTableViewNames->viewport(), QPoint(40, 5)));
            QVERIFY2(spinUntil([status] { return status->windowHandle() && status->windowHandle()->isExposed(); },
                               WindowSettlesWithinMs),
                     "a click into the main window did not bring the status window back");
        }
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        QVERIFY2(spinUntil([&] { return !thread || thread->isFinished(); }, WindowSettlesWithinMs),
                 qPrintable(QStringLiteral("the space bar did not stop the search (%1): the keyboard goes to %2; %3")
                                .arg(clickFirst ? QStringLiteral("after a click") : QStringLiteral("at once"),
                                     focusWindowName(), m_watch->describeFocus())));
        QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
        QVERIFY(backToCriteria());
        typeIntoFirstValue(QStringLiteral("after"));
        QVERIFY(arrived(QStringLiteral("after")));
        QCOMPARE(w->TableViewName(), table);
    }
    verifyStatusNeverFocusTarget();
}

void TestDesktopFocus::restoredGroupLeavesKeysInReach()
{
    // The main window minimised during a search, and with it the status
    // window over it; brought back with the window manager's Alt+Tab (where
    // its switching skips minimised windows, as from a task bar). The
    // keyboard comes back to the program: the space bar stops the search.
    // icewm left it on a window of its own, every other round.
    wdwMain *w = m_window;
    constexpr int Rounds = 4;
    for (int round = 0; round < Rounds; ++round) {
        startEndlessSearch();
        if (QTest::currentTestFailed())
            return;
        wdwLoading *status = wdwLoading::existing();
        QPointer<DisplayResultsThread> thread = w->DRT();
        QVERIFY(xdotool({QStringLiteral("windowminimize"), QString::number(w->windowHandle()->winId())}));
        QVERIFY(spinUntil([w] { return !w->windowHandle()->isExposed(); }, WindowSettlesWithinMs));
        // Once the window manager is done taking the windows away.
        QElapsedTimer settle;
        settle.start();
        spinUntil([&] { return settle.elapsed() > 1000; }, 2000);
        // openbox's Alt+Tab here keeps the keys that follow for its own
        // window cycling (before the change too): it is brought back as
        // from a task bar.
        if (DesktopSession::windowManagerFromEnvironment() != QLatin1String("openbox"))
            QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"),
                             QStringLiteral("Tab"), QStringLiteral("keyup"), QStringLiteral("alt")}));
        if (!spinUntil([w] { return w->windowHandle()->isExposed(); }, 3000))
            QVERIFY(xdotool({QStringLiteral("windowactivate"), QString::number(w->windowHandle()->winId())}));
        QVERIFY(spinUntil([w, status] { return w->windowHandle()->isExposed() && status->windowHandle()->isExposed(); },
                          WindowSettlesWithinMs));
        // Once the window manager is done bringing the windows back.
        settle.restart();
        spinUntil([&] { return settle.elapsed() > 1000; }, 2000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
        QVERIFY2(spinUntil([&] { return !thread || thread->isFinished(); }, KeysArriveWithinMs),
                 qPrintable(QStringLiteral("round %1: the space bar did not stop the search: the keyboard goes to %2; %3")
                                .arg(round)
                                .arg(focusWindowName(), m_watch->describeFocus())));
        QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
    }
    verifyStatusNeverFocusTarget();
}

void TestDesktopFocus::statusWindowComesUpAfterQuickOne()
{
    // A quick wait right before a long one: the window shown, hidden and
    // shown again before the window manager has mapped it still comes up
    // (fluxbox left it unmapped for good, the program's input held back).
    wdwLoading *status = wdwLoading::instance(m_window);
    const auto exposed = [status] { return status->windowHandle() && status->windowHandle()->isExposed(); };
    for (int round = 0; round < 30; ++round) {
        status->show();
        status->hide();
        status->show();
        QVERIFY2(spinUntil(exposed, WindowSettlesWithinMs), qPrintable(QStringLiteral("round %1").arg(round)));
        // Shown again right after: it still reads as exposed until the
        // window manager's unmap has come back.
        status->hide();
        QVERIFY(spinUntil(statusGone, WindowSettlesWithinMs));
    }
    verifyStatusNeverFocusTarget();
}

void TestDesktopFocus::clickGivesKeysBackFromHiddenWindow()
{
    // The state that loses the keys, forced: the program takes a hidden
    // dialog of the main window for the one with the keyboard while the X
    // server's focus stays on the main window, as after a window manager's
    // late activation. To the window manager the main window has the
    // keyboard, so its own handling of the click changes nothing.
    QWindow hidden;
    hidden.setObjectName(QStringLiteral("hiddenDialog"));
    hidden.setFlags(Qt::Dialog);
    hidden.setTransientParent(m_window->windowHandle());
    hidden.create(); // its platform window, never shown
    if (m_window->TableViewName().isEmpty())
        QVERIFY(chooseTable(kTables[0]));
    QVERIFY(backToCriteria());
    typeIntoFirstValue(QStringLiteral("before"));
    QVERIFY(arrived(QStringLiteral("before")));
    QVERIFY(m_watch->sendFocusIn(static_cast<quint32>(hidden.winId())));
    QVERIFY2(spinUntil([&] { return QGuiApplication::focusWindow() == &hidden; },
                       WindowSettlesWithinMs),
             "the forced focus-in did not reach the program");
    QLineEdit *field = m_window->txtValueLowerRange[0];
    field->clear();
    KeyLog hiddenLog(&hidden);
    QVERIFY(typeText(QStringLiteral("lost")));
    QVERIFY2(spinUntil([&] { return hiddenLog.text == QLatin1String("lost"); }, KeysArriveWithinMs),
             "the keys did not go to the hidden window");
    QVERIFY(field->text().isEmpty());

    // One click into the form, and the keys are back.
    typeIntoFirstValue(QStringLiteral("back"));
    QVERIFY2(arrived(QStringLiteral("back")), "a click into the form did not bring the keys back");
    QCOMPARE(QGuiApplication::focusWindow(), m_window->windowHandle());
}

void TestDesktopFocus::activationOfHiddenStatusWindowGoesBack()
{
    // The window manager's late activation of the status window, after it
    // was hidden, forced: the keyboard goes back to the main window before
    // the user has to do anything.
    if (m_window->TableViewName().isEmpty())
        QVERIFY(chooseTable(kTables[0]));
    QVERIFY(backToCriteria());
    typeIntoFirstValue(QStringLiteral("before"));
    QVERIFY(arrived(QStringLiteral("before")));
    wdwLoading *status = wdwLoading::instance(m_window);
    QVERIFY(status->isHidden());
    m_statusFocused.clear();
    QVERIFY(m_watch->sendFocusIn(static_cast<quint32>(status->windowHandle()->winId())));
    QVERIFY2(spinUntil([this] { return !m_statusFocused.isEmpty(); }, WindowSettlesWithinMs),
             "the forced focus-in did not reach the program");
    QVERIFY(spinUntil([this] { return QGuiApplication::focusWindow() == m_window->windowHandle(); },
                      WindowSettlesWithinMs));
    QLineEdit *field = m_window->txtValueLowerRange[0];
    field->clear();
    QVERIFY(typeText(QStringLiteral("typedon")));
    QVERIFY2(arrived(QStringLiteral("typedon")), "the keys stayed with the hidden status window");
    m_statusFocused.clear();
    m_watch->clear();
}

// The desktop comes first: the application object connects to its display.
int main(int argc, char **argv)
{
    DesktopSession desktop;
    if (!desktop.start()) {
        std::fprintf(stderr, "FAIL: no desktop to test on: %s\n", qPrintable(desktop.error()));
        return 1;
    }
    QTemporaryDir dataHome;
    qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());
    App app(argc, argv);
    app.Event_Open();
    Seams::quit = [] {};
    TestDesktopFocus tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int failures = QTest::qExec(&tc, argc, argv);
    app.setExitCode(failures);
    return failures;
}

#include "tst_desktop_focus.moc"
