// A search in a Wayland session, with real input: weston on an X server of
// the test's own, its X11 back end giving the session a keyboard and a
// pointer that xdotool drives (weston's headless back end has neither). The
// compositor gives the status window the keyboard: the space bar still
// stops the search, and once it has ended the keyboard comes back to the
// main window; the main window's close box (drawn by Qt's decorations) is held
// while the search runs; the status window has a title bar of its own and
// no decorations, so no minimise, maximise or close button.
#include "desktop/DesktopInput.h"
#include "desktop/DesktopSession.h"
#include "mainwindow/MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "mainwindow/wdwLoading.h"
#include "ui/WaitState.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace DesktopInput;
using namespace MainWindowTest;

namespace {

// Where the pointer last was in a window, in the window's points.
class PointerLog : public QObject {
public:
    std::optional<QPoint> at;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter)
            at = static_cast<QSinglePointEvent *>(e)->position().toPoint();
        return false;
    }
};

bool moveTo(QPoint at)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

} // namespace

class TestWaylandWait : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void spaceStopsSearchAndCloseBoxIsHeld();
    void heldKeyTypesOnce();

private:
    QTemporaryDir m_dir;
    wdwMain *m_window = nullptr;
    // The main window's corner on the compositor's screen (a Wayland client
    // is not told where its windows are).
    QPoint m_corner;
};

void TestWaylandWait::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const QString file = m_dir.filePath(QStringLiteral("pets.sqlite"));
    QVERIFY(TestSupport::writeSqliteFile(file, {QStringLiteral("create table pets (name text, weight numeric)"),
                                                QStringLiteral("insert into pets values ('Rex', 12.5)")}));
    wdwMain *w = m_window = freshWindow();
    w->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = file});
    w->PopulateListTablesViews(w->connectionDetails(), QString());
    QVERIFY(spinUntil([] { return !WaitState::running(); }, WindowSettlesWithinMs));
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("pets")));
    QVERIFY(spinUntil([w] { return w->TableViewName() == QLatin1String("pets") && statusWindowHidden(); },
                      WindowSettlesWithinMs));
    w->show();
    QVERIFY2(spinUntil([w] { return w->isActiveWindow(); }, WindowSettlesWithinMs),
             "the main window never became active");

    // weston puts a new window somewhere on its 1280 x 1024 screen, mostly
    // over its middle, but not always (once in about 150 starts on a busy
    // machine no motion there reached the window in 30 s): the pointer is
    // moved through points further and further out until one reaches the
    // window, and there tells where the window is. Over Qt's title bar it
    // reaches the decorations, not the window.
    PointerLog pointer;
    w->windowHandle()->installEventFilter(&pointer);
    const QPoint middle(640, 520);
    QList<QPoint> points;
    for (int x = 40; x < 1280; x += 80)
        for (int y = 40; y < 1024; y += 80)
            points << QPoint(x, y);
    std::stable_sort(points.begin(), points.end(), [&](QPoint p, QPoint q) {
        return (p - middle).manhattanLength() < (q - middle).manhattanLength();
    });
    // A point counts once a second motion, two points on, is answered too:
    // the first answer may be a late one, of a point passed before.
    const auto answered = [&](QPoint at, int withinMs) {
        pointer.at.reset();
        return moveTo(at) && spinUntil([&] { return pointer.at.has_value(); }, withinMs);
    };
    std::optional<QPoint> corner;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; !corner && clock.elapsed() < WindowSettlesWithinMs; ++i) {
        const QPoint target = points.at(i % points.size());
        if (!answered(target, i == 0 ? 2000 : 150))
            continue;
        spinUntil([] { return false; }, 200);
        const QPoint confirm = target + QPoint(2, 2);
        if (answered(confirm, 2000)) {
            // The last event is this motion's.
            spinUntil([] { return false; }, 200);
            corner = confirm - *pointer.at;
        }
    }
    if (!corner) {
        // What the program knew of its windows, for the next look at this.
        QStringList windows;
        for (QWindow *t : QGuiApplication::topLevelWindows())
            if (t->isVisible())
                windows << QStringLiteral("%1 %2x%3%4").arg(t->objectName()).arg(t->width()).arg(t->height())
                                  .arg(t == QGuiApplication::modalWindow() ? QStringLiteral(" (modal)") : QString());
        QFAIL(qPrintable(QStringLiteral("the pointer never reached the main window; visible: %1; keyboard: %2")
                             .arg(windows.join(QStringLiteral(", ")),
                                  QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName()
                                                                 : QStringLiteral("none"))));
    }
    m_corner = *corner;
}

void TestWaylandWait::spaceStopsSearchAndCloseBoxIsHeld()
{
    wdwMain *w = m_window;
    QLineEdit *field = w->txtValueLowerRange[0];
    field->setFocus();
    // Its first row at once, then one row in fifty million: minutes of
    // counting, unless Stop interrupts it.
    const QString endless = QStringLiteral("with recursive s(x) as (select 1 union all select x + 1 from s "
                                           "where x < 4000000000) select x from s where x % 50000000 = 1");
    QCOMPARE(w->ShowResults(endless, w->connectionDetails()), 0);
    QPointer<DisplayResultsThread> thread = w->DRT();
    QVERIFY(thread);
    wdwLoading *status = wdwLoading::existing();
    QVERIFY(spinUntil([status] { return status->windowHandle() && status->windowHandle()->isExposed(); },
                      WindowSettlesWithinMs));

    // No decorations around the status window; its own title bar says "Status".
    QCOMPARE(status->windowHandle()->frameMargins(), QMargins());
    auto *title = status->findChild<QWidget *>(QStringLiteral("statusTitleBar"));
    QVERIFY(title && title->isVisible());
    QCOMPARE(status->windowTitle(), QStringLiteral("Status"));

    // The main window's close box, at the top right of Qt's decorations
    // (18 points wide, 8 from the frame's right edge): clicked, the window
    // stays and the search runs on.
    const QMargins frame = w->windowHandle()->frameMargins();
    QVERIFY2(frame.top() > 0, "the main window has no title bar of Qt's");
    const QPoint closeBox = m_corner - QPoint(frame.left(), frame.top())
                            + QPoint(w->windowHandle()->frameGeometry().width() - 17, frame.top() / 2);
    QVERIFY(moveTo(closeBox));
    QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    QElapsedTimer clock;
    clock.start();
    spinUntil([&] { return clock.elapsed() > 1000; }, 2000);
    QVERIFY2(w->isVisible(), "the close box closed the main window during the search");
    QVERIFY(thread && !thread->isFinished());

    // The space bar, wherever the compositor has put the keyboard.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("space")}));
    QVERIFY2(spinUntil([&] { return !thread || thread->isFinished(); }, WindowSettlesWithinMs),
             "the space bar did not stop the search");
    QVERIFY(spinUntil(statusWindowHidden, WindowSettlesWithinMs));
    QVERIFY(w->isVisible());

    // The compositor gives the main window the keyboard back (weston once
    // it has faded the status window out), without a click; the keys typed
    // then reach it.
    QVERIFY2(spinUntil([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }, WindowSettlesWithinMs),
             "the keyboard did not come back to the main window");
    KeyLog keys(w->windowHandle());
    QVERIFY(typeText(QStringLiteral("after")));
    QVERIFY2(spinUntil([&] { return keys.text == QLatin1String("after"); }, WindowSettlesWithinMs),
             qPrintable(QStringLiteral("the main window had \"%1\" of the keys typed after the wait; the keyboard goes to %2")
                            .arg(keys.text, QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName() : QStringLiteral("no window"))));
}

// A key whose release comes late, as from xdotool descheduled on a loaded
// machine, types once: the client repeats a held key at the rate the
// compositor gives it.
void TestWaylandWait::heldKeyTypesOnce()
{
    wdwMain *w = m_window;
    QVERIFY2(spinUntil([w] { return QGuiApplication::focusWindow() == w->windowHandle(); }, WindowSettlesWithinMs),
             "the main window does not have the keyboard");
    KeyLog keys(w->windowHandle());
    QVERIFY(holdKey(QStringLiteral("x"), 1500));
    QVERIFY(spinUntil([&] { return !keys.text.isEmpty(); }, WindowSettlesWithinMs));
    spinUntil([] { return false; }, 300);
    QCOMPARE(keys.text, QStringLiteral("x"));
}

PALOMIR_DESKTOP_TEST_MAIN_ON(TestWaylandWait, QStringLiteral("weston"))

#include "tst_wayland_wait.moc"
