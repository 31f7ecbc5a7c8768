// Type-ahead in the browse lists: a name typed key by key (60 and 200 ms
// apart) chooses the row that the whole typed prefix names, once, when the
// typing has settled, and nothing is listed before; an arrow key or a click
// chooses at once and drops a typed choice still waiting; Return makes it at
// once, before the search it runs; keys of a name that reach the window late,
// in bursts, go on with that name, as the keys' own times say. The database list
// on the test PostgreSQL server ("pal" past postgres), the table list on a
// SQLite file of 62 tables t01..t62 ("t07" past t01).
#include "MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "ui/WaitState.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

// A loaded machine stretches the gaps between keys: the interval is set wide
// enough that a gap of 200 ms stays within one name.
constexpr int KeyboardInputIntervalMs = 800;
constexpr int ChoiceWithinMs = 15000;

// The chosen item each time the list below it (or the search form's
// display fields, for a table) gets its first row: one entry per listing.
class FillLog : public QObject {
public:
    FillLog(QTreeWidget *filled, std::function<QString()> chosen)
    {
        connect(filled->model(), &QAbstractItemModel::rowsInserted, this,
                [this, chosen](const QModelIndex &parent, int first) {
                    if (!parent.isValid() && first == 0)
                        entries << chosen();
                });
    }
    QStringList entries;
};

// A key typed at time (ms, the window system's clock), delivered now.
void typeAt(QWindow *window, QChar c, ulong time)
{
    const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(Qt::Key_A) + (c.toUpper().unicode() - 'A');
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(c));
        event.setTimestamp(time);
        QCoreApplication::sendEvent(window, &event);
    }
}

// A click on the name of the row of that name.
void clickRow(QTreeWidget *list, const QString &name)
{
    const QRect cell = list->visualItemRect(rowNamed(list, name));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 40, cell.center().y()));
}

struct ListUnderTest {
    QTreeWidget *list = nullptr;
    std::unique_ptr<FillLog> fills;
};

} // namespace

class TestMainWindowTypeahead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typedNameChosenOnceSettled_data();
    void typedNameChosenOnceSettled();
    void actionsChooseAtOnce_data();
    void actionsChooseAtOnce();
    void typedChoiceWaitsForRunningWait();
    void typingOnAfterPause_data();
    void typingOnAfterPause();
    void searchPressedWhileTyping();
    void typedChosenNameSearchesOnce();
    void clickOnSetUpRowGivesListKeys_data();
    void clickOnSetUpRowGivesListKeys();
    void nameArrivingInBurstsStaysOneName();

private:
    // A fresh window, shown, with the list of that database type filled.
    ListUnderTest open(const QString &type);

    QTemporaryDir m_dir;
    QString m_file;
};

void TestMainWindowTypeahead::initTestCase()
{
    QApplication::setKeyboardInputInterval(KeyboardInputIntervalMs);
    m_file = m_dir.filePath(QStringLiteral("tables.sqlite"));
    QStringList fixture;
    for (int t = 1; t <= 62; ++t)
        fixture << QStringLiteral("create table t%1 (c%1 text)").arg(t, 2, 10, QLatin1Char('0'));
    QVERIFY(writeSqliteFile(m_file, fixture));
}

ListUnderTest TestMainWindowTypeahead::open(const QString &type)
{
    wdwMain *w = freshWindow();
    ListUnderTest out;
    if (isSqlite(type)) {
        w->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = m_file});
        w->PopulateListTablesViews(w->connectionDetails(), QString());
        if (!TestSupport::waitsEnd())
            qWarning("the listing did not end");
        out.list = w->lstTableViewNames;
        out.fills = std::make_unique<FillLog>(w->lstDisplayFields, [w] { return w->TableViewName(); });
    } else {
        connectToServer(w, type);
        w->PopulateDatabases(w->connectionDetails());
        if (!TestSupport::waitsEnd())
            qWarning("the listing did not end");
        out.list = w->lstDatabaseNames;
        out.fills = std::make_unique<FillLog>(w->lstSchemaNames, [w] { return w->DatabaseName(); });
    }
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qWarning("the main window was not exposed");
    return out;
}

void TestMainWindowTypeahead::typedNameChosenOnceSettled_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("gapMs");
    for (int gap : {60, 200}) {
        QTest::addRow("databases, %d ms", gap) << "PostgreSQL" << "pal" << "palomir_test" << gap;
        QTest::addRow("tables, %d ms", gap) << "SQLite" << "t07" << "t07" << gap;
    }
}

void TestMainWindowTypeahead::typedNameChosenOnceSettled()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, gapMs);
    REQUIRE_DATABASE(type);

    const ListUnderTest t = open(type);
    QVERIFY(t.list);
    const QStringList listed = rows(t.list);
    // The first letter alone names an earlier row.
    const qsizetype at = listed.indexOf(expected);
    QVERIFY2(at > 0, qPrintable(listed.join(QStringLiteral(", "))));
    QVERIFY(std::any_of(listed.begin(), listed.begin() + at,
                        [&typed](const QString &name) { return name.startsWith(typed.left(1)); }));
    // Other tests make databases of their own on the same server: should
    // one of them come first, it is what the prefix names.
    for (const QString &name : listed) {
        if (name.startsWith(typed)) {
            expected = name;
            break;
        }
    }
    MessageRecorder messages;

    QTest::keyClicks(t.list, typed, Qt::NoModifier, gapMs);
    QCOMPARE(t.fills->entries, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, QStringList{expected}, ChoiceWithinMs);
    QVERIFY(statusWindowHidden());
    // Nothing else follows.
    QTest::qWait(KeyboardInputIntervalMs + 200);
    QCOMPARE(t.fills->entries, QStringList{expected});
    QCOMPARE(boldRows(t.list), QStringList{expected});
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestMainWindowTypeahead::actionsChooseAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("expected");
    // They choose in place of the typed name.
    QTest::newRow("down arrow") << "down" << "t06";
    QTest::newRow("click") << "click" << "t02";
    // They end the typing: the typed name is chosen first, then the search
    // runs, or the keyboard goes elsewhere.
    QTest::newRow("return") << "return" << "t05";
    QTest::newRow("keyboard leaves") << "leave" << "t05";
}

void TestMainWindowTypeahead::actionsChooseAtOnce()
{
    QFETCH(QString, action);
    QFETCH(QString, expected);

    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    wdwMain *w = wdwMain::existing();
    // t05 highlighted, its choice waiting for the typing to settle.
    QTest::keyClicks(t.list, QStringLiteral("t05"), Qt::NoModifier, 60);
    QCOMPARE(t.fills->entries, QStringList());
    if (action == QLatin1String("click")) {
        clickRow(t.list, expected);
    } else if (action == QLatin1String("leave")) {
        t.list->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_VERIFY(t.list->hasFocus());
        w->lstDatabaseNames->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, QStringList{expected}, KeyboardInputIntervalMs / 2);
    } else {
        QTest::keyClick(t.list, action == QLatin1String("down") ? Qt::Key_Down : Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, QStringList{expected}, ChoiceWithinMs);
    QCOMPARE(w->TableViewName(), expected);
    if (action == QLatin1String("return")) {
        QTRY_VERIFY_WITH_TIMEOUT(w->DRT() && w->DRT()->isFinished(), ChoiceWithinMs);
        QTRY_COMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    }
    QTest::qWait(KeyboardInputIntervalMs + 200);
    QCOMPARE(t.fills->entries, QStringList{expected});
    QVERIFY(statusWindowHidden());
}

void TestMainWindowTypeahead::typedChoiceWaitsForRunningWait()
{
    // The typing settles while another wait runs: the choice, which starts
    // a wait of its own, follows once that one has ended.
    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    QTest::keyClicks(t.list, QStringLiteral("t07"), Qt::NoModifier, 60);
    WaitState::begin();
    QTest::qWait(KeyboardInputIntervalMs + 200);
    QCOMPARE(t.fills->entries, QStringList());
    WaitState::end();
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, QStringList{QStringLiteral("t07")}, ChoiceWithinMs);
}

void TestMainWindowTypeahead::typingOnAfterPause_data()
{
    QTest::addColumn<int>("spaceAfterMs");
    QTest::addColumn<bool>("stops");
    // Typed on at once: part of the name. Once the typing interval has
    // passed, the user has had the window in sight: the space bar is Stop.
    QTest::newRow("typed on") << 0 << false;
    QTest::newRow("after the typing interval") << KeyboardInputIntervalMs + 200 << true;
}

void TestMainWindowTypeahead::typingOnAfterPause()
{
    // A name typed, and a pause that settles it: its set-up starts under the
    // status window, kept open by another program's lock on the file until
    // the space has been typed.
    QFETCH(int, spaceAfterMs);
    QFETCH(bool, stops);
    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    wdwMain *w = wdwMain::existing();
    MessageRecorder messages;
    const QString locker = QStringLiteral("typeahead-locker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        db.setDatabaseName(m_file);
        QVERIFY(db.open() && QSqlQuery(db).exec(QStringLiteral("begin exclusive")));
    }
    const auto unlock = [locker] {
        QSqlDatabase::database(locker, false).close();
        QSqlDatabase::removeDatabase(locker);
    };
    const auto unlocked = qScopeGuard(unlock);
    // Timed from the wait's start; Stop's press shows for a moment before it acts.
    QPointer<QWidget> list = t.list;
    QObject timing;
    connect(WaitState::instance(), &WaitState::runningChanged, &timing, [&](bool running) {
        if (!running || timing.property("started").toBool())
            return;
        timing.setProperty("started", true);
        QTimer::singleShot(spaceAfterMs, &timing, [list] {
            if (list)
                QTest::keyClick(list, Qt::Key_Space);
        });
        QTimer::singleShot(spaceAfterMs + 300, &timing, unlock);
    });

    QTest::keyClicks(t.list, QStringLiteral("t07"), Qt::NoModifier, 60);
    QTRY_VERIFY_WITH_TIMEOUT(timing.property("started").toBool(), ChoiceWithinMs);
    QTest::qWait(spaceAfterMs + 400);
    QVERIFY(waitsEnd());
    QCOMPARE(t.fills->entries, stops ? QStringList() : QStringList{QStringLiteral("t07")});
    QCOMPARE(w->lstDisplayFields->isHidden(), stops);
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestMainWindowTypeahead::searchPressedWhileTyping()
{
    // A table set up, another one's name typed, and Search clicked within
    // the typing interval: the typed table is set up, then searched.
    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    wdwMain *w = wdwMain::existing();
    clickRow(t.list, QStringLiteral("t02"));
    QVERIFY(waitsEnd());
    QTRY_VERIFY(w->cmdSearch->isEnabled());
    t.list->setFocus();
    QTest::keyClicks(t.list, QStringLiteral("t05"), Qt::NoModifier, 60);
    QTest::mouseClick(w->cmdSearch, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, (QStringList{QStringLiteral("t02"), QStringLiteral("t05")}),
                              ChoiceWithinMs);
    QTRY_VERIFY_WITH_TIMEOUT(w->DRT() && w->DRT()->isFinished(), ChoiceWithinMs);
    QTRY_COMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QCOMPARE(w->TableViewName(), QStringLiteral("t05"));
    QVERIFY(waitsEnd());
}

void TestMainWindowTypeahead::typedChosenNameSearchesOnce()
{
    // The chosen table's own name typed, then Return within the typing
    // interval: nothing is set up, Return searches at once, and the next
    // table's set-up, much later, searches nothing.
    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    wdwMain *w = wdwMain::existing();
    clickRow(t.list, QStringLiteral("t02"));
    QVERIFY(waitsEnd());
    QTRY_VERIFY(w->cmdSearch->isEnabled());
    t.list->setFocus();
    QTest::keyClicks(t.list, QStringLiteral("t02"), Qt::NoModifier, 60);
    QTest::keyClick(t.list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w->DRT() && w->DRT()->isFinished(), ChoiceWithinMs);
    QVERIFY(waitsEnd());
    const QPointer<DisplayResultsThread> searched = w->DRT();
    QCOMPARE(t.fills->entries, QStringList{QStringLiteral("t02")});

    clickRow(t.list, QStringLiteral("t05"));
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, (QStringList{QStringLiteral("t02"), QStringLiteral("t05")}),
                              ChoiceWithinMs);
    QVERIFY(waitsEnd());
    QTest::qWait(300);
    QVERIFY2(w->DRT() == searched, "the set-up of another table searched it");
    QVERIFY(waitsEnd());
}

void TestMainWindowTypeahead::clickOnSetUpRowGivesListKeys_data()
{
    QTest::addColumn<bool>("duringSetUp");
    // The set-up's answer gives the first criteria field the keyboard; a
    // click on the chosen row, made while the set-up still ran or right
    // after it, says the user wants it in the list.
    QTest::newRow("clicked during the set-up") << true;
    QTest::newRow("clicked as the set-up ends") << false;
}

void TestMainWindowTypeahead::clickOnSetUpRowGivesListKeys()
{
    QFETCH(bool, duringSetUp);
    const ListUnderTest t = open(QStringLiteral("SQLite"));
    QVERIFY(t.list);
    wdwMain *w = wdwMain::existing();
    QVERIFY(QTest::qWaitForWindowActive(w));
    MessageRecorder messages;
    // Another program's lock on the file keeps the set-up waiting.
    const QString locker = QStringLiteral("rowclick-locker");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
        db.setDatabaseName(m_file);
        QVERIFY(db.open() && QSqlQuery(db).exec(QStringLiteral("begin exclusive")));
    }
    const auto unlock = [locker] {
        QSqlDatabase::database(locker, false).close();
        QSqlDatabase::removeDatabase(locker);
    };
    const auto unlocked = qScopeGuard(unlock);

    // Pressed where the window system delivers it: into the window, at the row.
    const QRect cell = t.list->visualItemRect(rowNamed(t.list, QStringLiteral("t05")));
    const QPoint at = t.list->viewport()->mapTo(w, QPoint(cell.left() + 40, cell.center().y()));
    const auto clickRow = [w, at] { QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at); };
    QObject context;
    bool clicked = false;
    bool clickedDuringWait = false;
    const auto clickAgain = [&] {
        clickedDuringWait = WaitState::running();
        clicked = true;
        clickRow();
    };
    if (duringSetUp) {
        QTimer::singleShot(200, &context, clickAgain);
        QTimer::singleShot(400, &context, unlock);
    } else {
        connect(WaitState::instance(), &WaitState::runningChanged, &context, [&](bool running) {
            if (!running && !clicked)
                QMetaObject::invokeMethod(&context, clickAgain, Qt::QueuedConnection);
        });
        QTimer::singleShot(200, &context, unlock);
    }

    clickRow();
    QTRY_VERIFY_WITH_TIMEOUT(clicked, ChoiceWithinMs);
    QVERIFY(waitsEnd());
    QCOMPARE(clickedDuringWait, duringSetUp);
    QCOMPARE(t.fills->entries, QStringList{QStringLiteral("t05")});
    QVERIFY(!w->txtValueLowerRange[0]->isHidden());

    // Typed into the window, as the window system delivers the keys.
    for (const char key : {'t', '0', '7'})
        QTest::keyClick(w->windowHandle(), key, Qt::NoModifier, 60);
    QCOMPARE(w->txtValueLowerRange[0]->text(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(t.fills->entries, (QStringList{QStringLiteral("t05"), QStringLiteral("t07")}),
                              ChoiceWithinMs);
    QVERIFY(waitsEnd());
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

// "orde", a pause shorter than the typing interval, then "r details", on a
// machine too busy to run the program meanwhile: the keys reach the window
// in bursts, the last well over the interval after the one before it. They
// go on with one name, as their own times say; measured by when they came,
// "r de" started a name of its own and "tails" another, which chose t01.
void TestMainWindowTypeahead::nameArrivingInBurstsStaysOneName()
{
    const QString file = m_dir.filePath(QStringLiteral("orders.sqlite"));
    QVERIFY(writeSqliteFile(file, {QStringLiteral("create table \"order details\" (id integer)"),
                                   QStringLiteral("create table orders (id integer)"),
                                   QStringLiteral("create table t01 (id integer)"),
                                   QStringLiteral("create table t02 (id integer)")}));
    wdwMain *w = freshWindow();
    w->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = file});
    w->PopulateListTablesViews(w->connectionDetails(), QString());
    QVERIFY(waitsEnd());
    QTreeWidget *list = w->lstTableViewNames;
    FillLog setUps(w->lstDisplayFields, [w] { return w->TableViewName(); });
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    MessageRecorder messages;

    // Typed 60 ms apart, with a pause of 700 ms after "orde".
    const QString typed = QStringLiteral("order details");
    ulong at = 1000000;
    QWindow *window = w->windowHandle();
    for (int i = 0; i < typed.size(); ++i) {
        if (i == 4 || i == 8) // the program not run meanwhile: no timer fires
            QThread::msleep(KeyboardInputIntervalMs + 200);
        at += i == 4 ? 700 : 60;
        typeAt(window, typed.at(i), at);
    }
    QTRY_COMPARE_WITH_TIMEOUT(setUps.entries, QStringList{QStringLiteral("order details")}, ChoiceWithinMs);
    QVERIFY(waitsEnd());
    QTest::qWait(KeyboardInputIntervalMs + 200);
    QCOMPARE(setUps.entries, QStringList{QStringLiteral("order details")});
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

MAINWINDOW_TEST_MAIN(TestMainWindowTypeahead)
#include "tst_mainwindow_typeahead.moc"
