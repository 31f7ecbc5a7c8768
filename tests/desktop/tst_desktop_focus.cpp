// Keys the user types into the main window reach the form after the status
// window has come and gone: after a quick search and after choosing a table.
// Run on a desktop of its own under a real window manager (openbox), with
// real X input (xdotool): a window manager's late activation of a window
// that is already hidden is what loses the keys, and neither offscreen runs
// nor a bare X server have one.
#include "desktop/DesktopInput.h"
#include "desktop/DesktopSession.h"
#include "mainwindow/MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "mainwindow/wdwLoading.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include <cstdio>

using namespace DesktopInput;
using namespace MainWindowTest;

namespace {

// The rounds of each kind: a lost key showed in most rounds before the fix.
constexpr int SearchRounds = 25;
constexpr int ChoiceRounds = 12;
constexpr int KeysArriveWithinMs = 5000;

const QStringList kTables{QStringLiteral("pets"), QStringLiteral("toys")};

bool statusGone()
{
    return !wdwLoading::existing() || wdwLoading::existing()->isHidden();
}

} // namespace

class TestDesktopFocus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keysReachFormAfterChoosingTable();
    void keysReachFormAfterSearch();

private:
    bool chooseTable(const QString &table);
    // Clicks the first criteria value field, emptied, and types text into it.
    void typeIntoFirstValue(const QString &text);
    // True when the text typed has reached the first criteria value field.
    bool arrived(const QString &text);

    QTemporaryDir m_dir;
    wdwMain *m_window = nullptr;
    std::optional<TestSupport::MessageRecorder> m_messages;
};

void TestDesktopFocus::initTestCase()
{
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
    QCOMPARE(rows(m_window->lstTableViewNames), kTables);
    m_window->show();
    // The window manager has taken the window and given it the focus.
    QVERIFY2(spinUntil([this] { return m_window->isActiveWindow(); }, WindowSettlesWithinMs),
             "the main window never became active");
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

void TestDesktopFocus::typeIntoFirstValue(const QString &text)
{
    QLineEdit *field = m_window->txtValueLowerRange[0];
    field->clear();
    QVERIFY(click(field));
    QVERIFY(typeText(text));
}

bool TestDesktopFocus::arrived(const QString &text)
{
    QLineEdit *field = m_window->txtValueLowerRange[0];
    if (spinUntil([&] { return field->text() == text; }, KeysArriveWithinMs))
        return true;
    const QWindow *focus = QGuiApplication::focusWindow();
    std::fprintf(stderr, "  typed \"%s\", the field holds \"%s\", the keyboard goes to %s\n", qPrintable(text),
                 qPrintable(field->text()), focus ? qPrintable(focus->objectName()) : "no window");
    return false;
}

void TestDesktopFocus::keysReachFormAfterChoosingTable()
{
    QStringList lost;
    for (int round = 0; round < ChoiceRounds; ++round) {
        const QString table = kTables[round % kTables.size()];
        QVERIFY2(chooseTable(table), qPrintable(table));
        const QString text = QStringLiteral("choice%1").arg(round);
        typeIntoFirstValue(text);
        if (QTest::currentTestFailed())
            return;
        if (!arrived(text))
            lost << text;
    }
    QVERIFY(m_messages->messages.isEmpty());
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("keys lost in %1 of %2 rounds: %3")
                                            .arg(lost.size())
                                            .arg(ChoiceRounds)
                                            .arg(lost.join(QLatin1Char(' ')))));
}

void TestDesktopFocus::keysReachFormAfterSearch()
{
    wdwMain *w = m_window;
    QVERIFY(chooseTable(kTables[0]));
    QStringList lost;
    for (int round = 0; round <= SearchRounds; ++round) {
        if (round > 0) {
            // Back to the criteria, as the user goes: a click on its tab.
            QTabBar *tabs = w->tabQuerySearch->tabBar();
            QVERIFY(click(tabs, tabs->tabRect(wdwMain::PageCriteria).center()));
            QVERIFY(spinUntil([w] { return w->tabQuerySearch->currentIndex() == wdwMain::PageCriteria; },
                              WindowSettlesWithinMs));
            const QString text = QStringLiteral("search%1").arg(round);
            typeIntoFirstValue(text);
            if (QTest::currentTestFailed())
                return;
            if (!arrived(text))
                lost << text;
        }
        if (round == SearchRounds)
            break;
        // Search, pressed with the mouse; the two rows come at once.
        // The last search's thread may be let go and the next one made at its address.
        const QPointer<DisplayResultsThread> before = w->DRT();
        QVERIFY(click(w->cmdSearch));
        QVERIFY2(spinUntil(
                     [w, &before] {
                         return w->DRT() && (!before || w->DRT() != before.data()) && w->DRT()->isFinished()
                                && statusGone() && w->tabQuerySearch->currentIndex() == wdwMain::PageResults;
                     },
                     WindowSettlesWithinMs),
                 "the search did not end");
    }
    QVERIFY(m_messages->messages.isEmpty());
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("keys lost in %1 of %2 rounds: %3")
                                            .arg(lost.size())
                                            .arg(SearchRounds)
                                            .arg(lost.join(QLatin1Char(' ')))));
}

PALOMIR_DESKTOP_TEST_MAIN(TestDesktopFocus)

#include "tst_desktop_focus.moc"
