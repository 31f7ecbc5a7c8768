// A table name typed into the table list, with real X input (xdotool) under
// a real window manager (PALOMIR_TEST_WINDOW_MANAGER), 60 and 200 ms between
// keys: in a list of 62 tables t01..t62, "t07" sets up the search form once,
// for t07. A choice made on the first key put the status window up before
// the second, and its hold dropped the rest of the name.
#include "desktop/DesktopInput.h"
#include "desktop/DesktopSession.h"
#include "mainwindow/MainWindowTestSupport.h"

#include "mainwindow/wdwLoading.h"
#include "ui/WaitState.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include <cstdio>

using namespace DesktopInput;
using namespace MainWindowTest;

namespace {

// A loaded machine stretches the gaps between keys: the interval is set wide
// enough that a gap of 200 ms stays within one name.
constexpr int KeyboardInputIntervalMs = 800;

bool statusGone()
{
    return !wdwLoading::existing() || wdwLoading::existing()->isHidden();
}

QString tableName(int n)
{
    return QStringLiteral("t%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

class TestDesktopTypeahead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void typedNameSetsUpThatTable_data();
    void typedNameSetsUpThatTable();
    void heldKeyTypesOnce();
    void clickOnChosenRowGivesListKeys_data();
    void clickOnChosenRowGivesListKeys();

private:
    QTemporaryDir m_dir;
    wdwMain *m_window = nullptr;
};

void TestDesktopTypeahead::initTestCase()
{
    std::fprintf(stderr, "window manager: %s\n", qPrintable(DesktopSession::windowManagerFromEnvironment()));
    QApplication::setKeyboardInputInterval(KeyboardInputIntervalMs);
    const QString file = m_dir.filePath(QStringLiteral("tables.sqlite"));
    QStringList fixture;
    for (int t = 1; t <= 62; ++t)
        fixture << QStringLiteral("create table %1 (c%2 text)").arg(tableName(t)).arg(t);
    QVERIFY(TestSupport::writeSqliteFile(file, fixture));

    m_window = freshWindow();
    m_window->setConnection({.kind = DatabaseKind::Sqlite, .databaseFile = file});
    m_window->PopulateListTablesViews(m_window->connectionDetails(), QString());
    QVERIFY(spinUntil([] { return !WaitState::running(); }, WindowSettlesWithinMs));
    QCOMPARE(m_window->lstTableViewNames->topLevelItemCount(), 62);
    m_window->show();
    QVERIFY2(spinUntil([this] { return m_window->isActiveWindow(); }, WindowSettlesWithinMs),
             "the main window never became active");
}

void TestDesktopTypeahead::typedNameSetsUpThatTable_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("60 ms") << 60;
    QTest::newRow("200 ms") << 200;
}

void TestDesktopTypeahead::typedNameSetsUpThatTable()
{
    QFETCH(int, gapMs);
    wdwMain *w = m_window;
    QTreeWidget *list = w->lstTableViewNames;
    TestSupport::MessageRecorder messages;

    // A table chosen with the mouse first, as a user starts; type-ahead
    // starts below it. The set-up may leave the keyboard in the form: a
    // second click on the chosen row chooses nothing and gives it back.
    QTreeWidgetItem *start = rowNamed(list, QStringLiteral("t03"));
    QVERIFY(start);
    const QRect cell = list->visualItemRect(start);
    const QPoint onName(cell.left() + 40, cell.center().y());
    QVERIFY(click(list->viewport(), onName));
    QVERIFY(spinUntil([&] { return w->TableViewName() == QLatin1String("t03") && statusGone(); },
                      WindowSettlesWithinMs));
    QVERIFY(click(list->viewport(), onName));
    QVERIFY2(spinUntil([&] { return list->hasFocus(); }, WindowSettlesWithinMs),
             qPrintable(QStringLiteral("the keyboard is on ")
                        + (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                       : QStringLiteral("no widget"))));

    // The table each set-up was for, as the display fields get their first row.
    QStringList setUps;
    QObject context;
    connect(w->lstDisplayFields->model(), &QAbstractItemModel::rowsInserted, &context,
            [&](const QModelIndex &parent, int first) {
                if (!parent.isValid() && first == 0)
                    setUps << w->TableViewName();
            });
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(gapMs),
                     QStringLiteral("t07")}));
    QVERIFY2(spinUntil([&] { return !setUps.isEmpty() && statusGone(); }, WindowSettlesWithinMs),
             "no table was set up");
    // Nothing else follows.
    spinUntil([] { return false; }, KeyboardInputIntervalMs + 300);
    QCOMPARE(setUps, QStringList{QStringLiteral("t07")});
    QCOMPARE(w->TableViewName(), QStringLiteral("t07"));
    QCOMPARE(boldRows(list), QStringList{QStringLiteral("t07")});
    QVERIFY(messages.messages.isEmpty());
}

// A key whose release comes late, as from xdotool descheduled on a loaded
// machine, types once: a repeated "t" walked the table list to another name.
void TestDesktopTypeahead::heldKeyTypesOnce()
{
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    QVERIFY2(spinUntil([&] { return field.isActiveWindow() && field.hasFocus(); }, WindowSettlesWithinMs),
             "the field never took the keyboard");
    QVERIFY(holdKey(QStringLiteral("x"), 1500));
    QVERIFY(spinUntil([&] { return !field.text().isEmpty(); }, WindowSettlesWithinMs));
    spinUntil([] { return false; }, 300);
    QCOMPARE(field.text(), QStringLiteral("x"));
}

void TestDesktopTypeahead::clickOnChosenRowGivesListKeys_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("60 ms") << 60;
    QTest::newRow("200 ms") << 200;
}

// A table chosen by a click, which sets its form up and gives the form's
// first field the keyboard; once that is over, a click on the same row says
// the user wants the keys in the list again: a name typed then chooses its
// table. Each click lands where an accessibility client clicks a row (a
// voice control's "click t30"): the middle of the row as its accessible
// cell says.
void TestDesktopTypeahead::clickOnChosenRowGivesListKeys()
{
    QFETCH(int, gapMs);
    wdwMain *w = m_window;
    QTreeWidget *list = w->lstTableViewNames;
    QLineEdit *firstField = w->txtValueLowerRange[0];
    TestSupport::MessageRecorder messages;
    // From another table, so that the first click sets t30 up.
    list->setCurrentItem(rowNamed(list, QStringLiteral("t02")));
    QVERIFY(spinUntil([&] { return w->TableViewName() == QLatin1String("t02") && statusGone(); },
                      WindowSettlesWithinMs));
    QTreeWidgetItem *chosen = rowNamed(list, QStringLiteral("t30"));
    list->scrollToItem(chosen);
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    const auto clickRow = [&] {
        QAccessibleInterface *cell = table->tableInterface()->cellAt(list->indexOfTopLevelItem(chosen), 0);
        return cell && clickReached(list->viewport(), list->viewport()->mapFromGlobal(cell->rect().center()));
    };

    QVERIFY(clickRow());
    QVERIFY2(spinUntil([&] { return w->TableViewName() == QLatin1String("t30") && statusGone(); },
                       WindowSettlesWithinMs),
             qPrintable(QStringLiteral("the click chose %1").arg(w->TableViewName())));
    QVERIFY(spinUntil([&] { return firstField->hasFocus(); }, WindowSettlesWithinMs));
    QVERIFY(clickRow());
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(gapMs),
                     QStringLiteral("t07")}));
    QVERIFY2(spinUntil([&] { return w->TableViewName() == QLatin1String("t07") && statusGone(); },
                       WindowSettlesWithinMs),
             qPrintable(QStringLiteral("t07 was not chosen; the first field holds \"%1\"").arg(firstField->text())));
    QVERIFY(messages.messages.isEmpty());
}

PALOMIR_DESKTOP_TEST_MAIN(TestDesktopTypeahead)
#include "tst_desktop_typeahead.moc"
