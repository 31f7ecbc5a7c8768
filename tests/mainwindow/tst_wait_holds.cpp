// While a wait runs under the status window, the commands that would start
// another wait, change what the running one fills or read what it is
// filling are disabled, and run no matter how they are asked for: here
// through the accessibility interface (what screen readers and voice control
// reach through Qt's AT-SPI bridge, past any hold of input events). They read
// as unavailable, and as their rules say once the wait has ended. An
// accessibility call that starts a wait returns at once; a box that opens
// during a wait does not hold it open. A window that opens during the wait
// takes its input; the windows that were up before take none.
#include "mainwindow/MainWindowTestSupport.h"

#include "connections/wdwConnect.h"
#include "mainwindow/StatusWindowWait.h"
#include "results/wdwExportResults.h"
#include "testsupport/WaitProbes.h"
#include "ui/WaitState.h"
#include "ui/WindowInstance.h"

#include "connections/wdwConnections.h"

#include <QAccessible>
#include <QDialog>
#include <QElapsedTimer>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>

using namespace MainWindowTest;

namespace {

// Long enough for a press animated by an accessibility action (100 ms) to land.
constexpr int PressLandsWithinMs = 600;
// A server's late answer: well after a box has opened over the wait.
constexpr int HangsUpAfterMs = 600;

bool doAction(QObject *object, const QString &action)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface || !iface->actionInterface())
        return false;
    iface->actionInterface()->doAction(action);
    return true;
}

// Toggles a list's row as an accessibility client selects it.
bool selectRow(QTreeWidget *list, const QString &text)
{
    QTreeWidgetItem *item = rowNamed(list, text);
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
    if (!item || !tree || !tree->tableInterface())
        return false;
    QAccessibleInterface *cell = tree->tableInterface()->cellAt(list->indexOfTopLevelItem(item), 0);
    if (!cell || !cell->actionInterface())
        return false;
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

// A menu bar item by its text, as an accessibility client finds it.
QAccessibleInterface *menuItem(QWidget *window, const QString &text)
{
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            QAccessibleInterface *item = iface->child(i);
            if (item && item->text(QAccessible::Name).remove(QLatin1Char('&')) == text && item->actionInterface())
                return item;
        }
    }
    return nullptr;
}

// Presses a menu bar item by its text, as an accessibility client does.
bool pressMenuItem(QWidget *window, const QString &text)
{
    QAccessibleInterface *item = menuItem(window, text);
    if (!item)
        return false;
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// What a screen reader reads of a control: available or not.
bool readsUnavailable(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface && iface->state().disabled;
}

// Whether a list's row reads as selected.
bool rowReadsSelected(QTreeWidget *list, const QString &text)
{
    QTreeWidgetItem *item = rowNamed(list, text);
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(list);
    if (!item || !tree || !tree->tableInterface())
        return false;
    QAccessibleInterface *cell = tree->tableInterface()->cellAt(list->indexOfTopLevelItem(item), 0);
    return cell && cell->state().selected;
}

} // namespace

class TestWaitHolds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandsRefuseThemselvesDuringWait_data();
    void commandsRefuseThemselvesDuringWait();
    void commandsReadUnavailableAndComeBackAsTheirRulesSay();
    void accessibilityChoiceReturnsAtOnceAndReadsSelected();
    void boxOpenedOverWaitDoesNotHoldIt_data();
    void boxOpenedOverWaitDoesNotHoldIt();
    void windowOpenedDuringWaitTakesInput();
    void spaceBarInStatusWindowStops();
    void otherWindowsWaitLeavesKeyboardPlace();

private:
    // Shows the status window as a wait does, with Stop.
    void beginWait();

    QTemporaryDir m_dir;
    QString m_file;
    wdwMain *m_window = nullptr;
    std::optional<TestSupport::MessageRecorder> m_messages;
};

void TestWaitHolds::initTestCase()
{
    m_file = m_dir.filePath(QStringLiteral("pets.sqlite"));
    QVERIFY(TestSupport::writeSqliteFile(m_file, {QStringLiteral("create table pets (name text)"),
                                                  QStringLiteral("create table toys (name text)"),
                                                  QStringLiteral("insert into pets values ('Rex')")}));
}

void TestWaitHolds::init()
{
    m_messages.emplace();
    m_window = freshWindow();
    m_window->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = m_file});
    m_window->PopulateListTablesViews(m_window->connectionDetails(), QString());
    QVERIFY(TestSupport::waitsEnd());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // A table chosen before the wait: Search and its menu items are enabled.
    m_window->lstTableViewNames->setCurrentItem(rowNamed(m_window->lstTableViewNames, QStringLiteral("pets")));
    QTRY_COMPARE(m_window->TableViewName(), QStringLiteral("pets"));
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(statusWindowHidden());
    QVERIFY(!WaitState::running());
}

void TestWaitHolds::cleanup()
{
    if (wdwLoading *s = wdwLoading::existing())
        s->hide();
    QVERIFY(statusWindowHidden());
    if (wdwConnect *w = WindowInstance<wdwConnect>::existing())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_messages.reset();
}

void TestWaitHolds::otherWindowsWaitLeavesKeyboardPlace()
{
    // The keyboard's place in the main window, on a command, while another
    // window waits (a login from the connect dialog): disabling the command
    // handed it on to the next control, and it stayed there after the wait.
    wdwMain *w = m_window;
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->lstTableViewNames->setFocus();
    QTRY_VERIFY(w->lstTableViewNames->hasFocus());
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(w->focusWidget(), w->lstTableViewNames);
    {
        WaitState::Scope wait;
        QVERIFY(!w->lstTableViewNames->isEnabled());
    }
    QCOMPARE(w->focusWidget(), w->lstTableViewNames);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_VERIFY(w->lstTableViewNames->hasFocus());
}

void TestWaitHolds::beginWait()
{
    wdwLoading *s = wdwLoading::instance();
    s->cmdStop->setVisible(true);
    s->setHeight(100);
    s->txtStatus->setText(QStringLiteral("Listing schemas."));
    s->show();
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QVERIFY(WaitState::running());
}

void TestWaitHolds::commandsRefuseThemselvesDuringWait_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Search button") << QStringLiteral("search");
    QTest::newRow("another table chosen") << QStringLiteral("table");
    QTest::newRow("another database chosen") << QStringLiteral("database");
    QTest::newRow("File > Connect...") << QStringLiteral("file connect");
    QTest::newRow("File > Manage Connections...") << QStringLiteral("manage connections");
    QTest::newRow("File > Export Results...") << QStringLiteral("export");
    QTest::newRow("the connect dialog's Connect") << QStringLiteral("connect");
}

void TestWaitHolds::commandsRefuseThemselvesDuringWait()
{
    QFETCH(QString, command);
    wdwMain *w = m_window;
    QPointer<wdwConnect> dialog;
    if (command == QLatin1String("connect")) {
        // Open before the wait; its Connect with no type chosen would say so.
        dialog = wdwConnect::instance();
        dialog->show();
    }
    if (command == QLatin1String("database")) {
        // A server's databases listed, one chosen: another database's choice
        // would list its schemas into the list the wait fills.
        // (A server nobody listens on: its listing fails at once.)
        w->setConnection({.kind = DatabaseKind::PostgreSql, .host = QStringLiteral("127.0.0.1"),
                          .port = QStringLiteral("1")});
        for (const char *name : {"first", "second"})
            new QTreeWidgetItem(w->lstDatabaseNames, {QString::fromLatin1(name)});
        w->lstDatabaseNames->setCurrentItem(rowNamed(w->lstDatabaseNames, QStringLiteral("first")));
        QTRY_COMPARE(w->DatabaseName(), QStringLiteral("first"));
        QVERIFY(TestSupport::waitsEnd());
        QVERIFY(statusWindowHidden());
        m_messages->clear();
    }
    beginWait();
    if (QTest::currentTestFailed())
        return;

    if (command == QLatin1String("search")) {
        QVERIFY(readsUnavailable(w->cmdSearch));
        QVERIFY(doAction(w->cmdSearch, QAccessibleActionInterface::pressAction()));
    } else if (command == QLatin1String("table")) {
        QVERIFY(selectRow(w->lstTableViewNames, QStringLiteral("toys")));
    } else if (command == QLatin1String("database")) {
        QVERIFY(selectRow(w->lstDatabaseNames, QStringLiteral("second")));
    } else if (command == QLatin1String("file connect")) {
        QVERIFY(pressMenuItem(w, QStringLiteral("Connect...")));
    } else if (command == QLatin1String("manage connections")) {
        QVERIFY(pressMenuItem(w, QStringLiteral("Manage Connections...")));
    } else if (command == QLatin1String("export")) {
        // Results on show, as a search that fills them leaves them.
        w->lstResults->show();
        w->Event_EnableMenuItems();
        QVERIFY(pressMenuItem(w, QStringLiteral("Export Results...")));
    } else if (command == QLatin1String("connect")) {
        QVERIFY(doAction(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")),
                         QAccessibleActionInterface::pressAction()));
    }
    QTest::qWait(PressLandsWithinMs);

    // Nothing ran: no search, no new choice, no dialog, no message.
    QVERIFY(!w->DRT());
    if (command != QLatin1String("database")) {
        QCOMPARE(w->TableViewName(), QStringLiteral("pets"));
        // The choice made before the wait stays selected.
        QCOMPARE(w->lstTableViewNames->selectedItems(),
                 QList<QTreeWidgetItem *>{rowNamed(w->lstTableViewNames, QStringLiteral("pets"))});
    }
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    if (command == QLatin1String("database")) {
        QCOMPARE(w->DatabaseName(), QStringLiteral("first"));
        QCOMPARE(w->lstDatabaseNames->selectedItems(),
                 QList<QTreeWidgetItem *>{rowNamed(w->lstDatabaseNames, QStringLiteral("first"))});
    }
    if (command == QLatin1String("file connect"))
        QVERIFY(!WindowInstance<wdwConnect>::existing());
    if (command == QLatin1String("manage connections"))
        QVERIFY(!WindowInstance<wdwConnections>::existing());
    if (command == QLatin1String("export"))
        QVERIFY(!WindowInstance<wdwExportResults>::existing() || WindowInstance<wdwExportResults>::existing()->isHidden());
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    QVERIFY(wdwLoading::existing()->isVisible());
}

void TestWaitHolds::commandsReadUnavailableAndComeBackAsTheirRulesSay()
{
    wdwMain *w = m_window;
    QList<QObject *> controls{w->cmdSearch, w->lstTableViewNames, w->lstDatabaseNames, w->lstResults,
                              w->cmdShowValuesCalendar[0]};
    const QStringList items{QStringLiteral("Connect..."), QStringLiteral("Manage Connections..."),
                            QStringLiteral("Check for Updates..."), QStringLiteral("Estimate..."),
                            QStringLiteral("Explain..."), QStringLiteral("Export Results...")};
    beginWait();
    if (QTest::currentTestFailed())
        return;
    for (QObject *control : controls)
        QVERIFY2(readsUnavailable(control), qPrintable(control->objectName()));
    for (const QString &text : items) {
        QAccessibleInterface *item = menuItem(w, text);
        QVERIFY2(item && item->state().disabled, qPrintable(text));
    }
    // The rules change meanwhile: the Results page disables Search and
    // Estimate; what they say then is what shows after the wait.
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    QVERIFY(readsUnavailable(w->cmdSearch));
    wdwLoading::existing()->hide();
    QVERIFY(TestSupport::waitsEnd());

    QVERIFY(readsUnavailable(w->cmdSearch));
    QVERIFY(!readsUnavailable(w->lstTableViewNames));
    QVERIFY(menuItem(w, QStringLiteral("Estimate..."))->state().disabled);
    QVERIFY(!menuItem(w, QStringLiteral("Explain..."))->state().disabled);
    QVERIFY(!menuItem(w, QStringLiteral("Connect..."))->state().disabled);
    // No results on show: the hidden list, and Export, stay unavailable.
    QVERIFY(readsUnavailable(w->lstResults));
    QVERIFY(menuItem(w, QStringLiteral("Export Results..."))->state().disabled);
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    QVERIFY(!readsUnavailable(w->cmdSearch));
    QVERIFY(!menuItem(w, QStringLiteral("Estimate..."))->state().disabled);
}

void TestWaitHolds::accessibilityChoiceReturnsAtOnceAndReadsSelected()
{
    // A table chosen through the list's accessible selection on a server
    // that never answers: the call returns while the set-up waits, and the
    // chosen table reads as selected, as a chosen database does.
    wdwMain *w = m_window;
    TestSupport::SilentServer silent;
    w->setConnection({.kind = DatabaseKind::PostgreSql, .host = QStringLiteral("127.0.0.1"), .port = silent.port(),
                      .username = QStringLiteral("u"), .password = QStringLiteral("p")});
    w->lstDatabaseNames->clear();
    new QTreeWidgetItem(w->lstDatabaseNames, {QStringLiteral("d")});
    // Shown, as a server's lists are: a list lays its rows out when shown.
    w->lstDatabaseNames->show();
    QTest::qWait(50);
    QAccessibleInterface *databases = QAccessible::queryAccessibleInterface(w->lstDatabaseNames);
    QVERIFY(databases && databases->tableInterface());
    QElapsedTimer call;
    call.start();
    QVERIFY(databases->tableInterface()->selectRow(0));
    QVERIFY2(call.elapsed() < 1000, qPrintable(QString::number(call.elapsed())));
    QVERIFY(WaitState::running());
    wdwLoading::existing()->cmdStop->click();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->DatabaseName(), QStringLiteral("d"));
    QVERIFY(rowReadsSelected(w->lstDatabaseNames, QStringLiteral("d")));

    w->lstTableViewNames->clear();
    for (const char *name : {"a", "b"})
        new QTreeWidgetItem(w->lstTableViewNames, {QString::fromLatin1(name)});
    QTest::qWait(50);
    QAccessibleInterface *tables = QAccessible::queryAccessibleInterface(w->lstTableViewNames);
    call.restart();
    QVERIFY(tables->tableInterface()->selectRow(1));
    QVERIFY2(call.elapsed() < 1000, qPrintable(QString::number(call.elapsed())));
    QVERIFY(WaitState::running());
    QCOMPARE(w->TableViewName(), QStringLiteral("b"));
    QVERIFY(rowReadsSelected(w->lstTableViewNames, QStringLiteral("b")));
    // A toggle during the wait takes nothing away.
    QVERIFY(selectRow(w->lstTableViewNames, QStringLiteral("b")));
    QVERIFY(rowReadsSelected(w->lstTableViewNames, QStringLiteral("b")));
    wdwLoading::existing()->cmdStop->click();
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(rowReadsSelected(w->lstTableViewNames, QStringLiteral("b")));
}

void TestWaitHolds::boxOpenedOverWaitDoesNotHoldIt_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("the work answers") << false;
    QTest::newRow("Stop pressed") << true;
}

void TestWaitHolds::boxOpenedOverWaitDoesNotHoldIt()
{
    // An estimate waits on a server that takes the login and hangs up a
    // while later; a box opens over the running wait (as the update check's
    // answer does) and stays open. The server's answer, or Stop pressed
    // meanwhile, ends the wait all the same: the status window goes and the
    // answer is shown then, not once the box is closed.
    QFETCH(bool, stop);
    wdwMain *w = m_window;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server, stop] {
        while (QTcpSocket *login = server.nextPendingConnection())
            if (!stop)
                QTimer::singleShot(HangsUpAfterMs, login, &QTcpSocket::abort);
    });
    changeConnection(w, [&server](ConnectionDetails &c) {
        c.kind = DatabaseKind::PostgreSql;
        c.host = QStringLiteral("127.0.0.1");
        c.port = QString::number(server.serverPort());
        c.username = QStringLiteral("u");
        c.password = QStringLiteral("p");
    });

    bool boxClosed = false;
    bool endedWithBoxOpen = false;
    bool statusGoneWithBoxOpen = false;
    int shownWithBoxOpen = 0;
    // Started from the event loop: a wait that runs a loop of its own keeps
    // the test's code below it until it returns.
    QTimer::singleShot(0, w, [w] { w->EstimateQuery(); });
    QTimer::singleShot(100, w, [&] {
        QDialog box(w);
        QTimer::singleShot(0, &box, [&] {
            if (stop && wdwLoading::existing())
                wdwLoading::existing()->cmdStop->click();
            endedWithBoxOpen = QTest::qWaitFor([&] { return !WaitState::running(); }, HangsUpAfterMs + 5000);
            // Anything shown comes once the event that ended the wait has been handled.
            QTest::qWait(100);
            statusGoneWithBoxOpen = !wdwLoading::existing() || wdwLoading::existing()->isHidden();
            shownWithBoxOpen = int(m_messages->messages.size());
            box.reject();
        });
        box.exec();
        boxClosed = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(boxClosed, HangsUpAfterMs + 15000);
    QVERIFY(endedWithBoxOpen);
    QVERIFY(statusGoneWithBoxOpen);
    QCOMPARE(shownWithBoxOpen, stop ? 0 : 1);
    QVERIFY(TestSupport::waitsEnd());
    if (!stop)
        QCOMPARE(m_messages->messages.first().title, QStringLiteral("Error"));
    QCOMPARE(int(m_messages->messages.size()), stop ? 0 : 1);
}

void TestWaitHolds::windowOpenedDuringWaitTakesInput()
{
    // A box that comes up during the wait (as the update check's failure
    // does) is answered at once; the main window stays held.
    wdwMain *w = m_window;
    beginWait();
    if (QTest::currentTestFailed())
        return;
    QWidget box;
    auto *ok = new QPushButton(QStringLiteral("OK"), &box);
    int answered = 0;
    connect(ok, &QPushButton::clicked, &box, [&answered] { ++answered; });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(answered, 1);
    QTest::keyClick(ok, Qt::Key_Space);
    QCOMPARE(answered, 2);

    QTabBar *tabs = w->tabQuerySearch->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(wdwMain::PageDisplay).center());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
}

void TestWaitHolds::spaceBarInStatusWindowStops()
{
    // Where the status window itself has the keyboard (a Wayland compositor
    // gives it to every window it maps), the space bar still presses Stop;
    // Escape and Return do not.
    beginWait();
    if (QTest::currentTestFailed())
        return;
    wdwLoading *s = wdwLoading::existing();
    int stops = 0;
    connect(s->cmdStop, &QPushButton::clicked, s, [&stops] { ++stops; });
    QTest::keyClick(s, Qt::Key_Escape);
    QTest::keyClick(s, Qt::Key_Return);
    QTest::qWait(PressLandsWithinMs);
    QCOMPARE(stops, 0);
    QTest::keyClick(s, Qt::Key_Space);
    QTRY_COMPARE(stops, 1);
    QVERIFY(s->isVisible());
}

MAINWINDOW_TEST_MAIN(TestWaitHolds)
#include "tst_wait_holds.moc"
