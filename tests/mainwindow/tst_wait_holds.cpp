// While a wait runs under the status window, no command that would start
// another wait or change what the running one fills runs, however it is
// asked for: here through accessibility actions (what screen readers and
// voice control send; Qt's AT-SPI bridge calls doAction as these tests do),
// which reach a button, a list or a menu past any hold of input events. A
// window that opens during the wait takes its input; the windows that were
// up before take none.
#include "mainwindow/MainWindowTestSupport.h"

#include "connections/wdwConnect.h"
#include "ui/WaitState.h"
#include "ui/WindowInstance.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleTableInterface>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

using namespace MainWindowTest;

namespace {

// Long enough for a press animated by an accessibility action (100 ms) to land.
constexpr int PressLandsWithinMs = 600;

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

// Presses a menu bar item by its text, as an accessibility client does.
bool pressMenuItem(QWidget *window, const QString &text)
{
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; iface && i < iface->childCount(); ++i) {
            QAccessibleInterface *item = iface->child(i);
            if (item && item->text(QAccessible::Name).remove(QLatin1Char('&')) == text && item->actionInterface()) {
                item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                return true;
            }
        }
    }
    return false;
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
    void windowOpenedDuringWaitTakesInput();
    void spaceBarInStatusWindowStops();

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
        QVERIFY(statusWindowHidden());
        m_messages->clear();
    }
    beginWait();
    if (QTest::currentTestFailed())
        return;

    if (command == QLatin1String("search")) {
        QVERIFY(w->cmdSearch->isEnabled());
        QVERIFY(doAction(w->cmdSearch, QAccessibleActionInterface::pressAction()));
    } else if (command == QLatin1String("table")) {
        QVERIFY(selectRow(w->lstTableViewNames, QStringLiteral("toys")));
    } else if (command == QLatin1String("database")) {
        QVERIFY(selectRow(w->lstDatabaseNames, QStringLiteral("second")));
    } else if (command == QLatin1String("file connect")) {
        QVERIFY(pressMenuItem(w, QStringLiteral("Connect...")));
    } else if (command == QLatin1String("connect")) {
        QVERIFY(doAction(dialog->findChild<QPushButton *>(QStringLiteral("cmdConnect")),
                         QAccessibleActionInterface::pressAction()));
    }
    QTest::qWait(PressLandsWithinMs);

    // Nothing ran: no search, no new choice, no dialog, no message.
    QVERIFY(!w->DRT());
    if (command != QLatin1String("database"))
        QCOMPARE(w->TableViewName(), QStringLiteral("pets"));
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    if (command == QLatin1String("database")) {
        QCOMPARE(w->DatabaseName(), QStringLiteral("first"));
        QVERIFY(w->lstDatabaseNames->selectedItems().isEmpty());
    }
    if (command == QLatin1String("file connect"))
        QVERIFY(!WindowInstance<wdwConnect>::existing());
    QVERIFY2(m_messages->messages.isEmpty(), qPrintable(m_messages->messages.value(0).message));
    QVERIFY(wdwLoading::existing()->isVisible());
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
