// The main window without a server: its form, layout rules, menu enabling,
// closing, the status window, and the catalog and selection chain on SQLite
// files made here.
#include "MainWindowTestSupport.h"

#include "app/MenuBars.h"
#include "ui/BrowseLists.h"
#include "mainwindow/wdwLoading.h"
#include "ui/Controls.h"
#include "ui/UpDownArrows.h"
#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

using namespace MainWindowTest;
using TestSupport::MessageRecorder;
using TestSupport::writeSqliteFile;

namespace {

// One control of the form as created. It holds the control's name and its index in its array (-1
// for a single control), its Qt class, its page, its geometry in the central widget's coordinates
// (even on a tab page), whether it starts hidden, and its text. formControls_data makes one test
// row from each.
struct Expected {
    const char *name;
    int index;
    const char *base; // Qt class the control must be
    int page;         // 0 on the window, 1..4 the tab pages
    int left, top, width, height;
    bool hidden;
    const char *text; // caption, label text; nullptr: not checked
};

// The form as the window is created, before any resize.
const Expected kSingles[] = {
    {"tabQuerySearch", -1, "QTabWidget", 0, 200, 10, 785, 540, false, nullptr},
    {"lstDatabaseNames", -1, "QTreeWidget", 0, 0, 0, 185, 101, false, nullptr},
    {"lstSchemaNames", -1, "QTreeWidget", 0, 0, 100, 185, 101, false, nullptr},
    {"lstTableViewNames", -1, "QTreeWidget", 0, 0, 200, 185, 400, false, nullptr},
    {"lblConnection", -1, "QLabel", 0, 200, 560, 600, 30, false, ""},
    {"rdoMatch", 0, "QRadioButton", 1, 215, 465, 200, 20, true, "Match ALL specified criteria"},
    {"rdoMatch", 1, "QRadioButton", 1, 435, 465, 200, 20, true, "Match ANY specified criteria"},
    {"lblInstructions", 0, "QLabel", 1, 215, 510, 575, 20, true,
     "To see all records, do not specify any criteria and simply click the Search button."},
    {"cmdResetCriteria", -1, "QPushButton", 1, 865, 510, 100, 20, true, "Reset Form"},
    {"cmdSearch", -1, "QPushButton", 0, 905, 565, 80, 20, false, "Search"},
    {"lblDisplayFields", -1, "QLabel", 2, 245, 65, 490, 20, true, "Check fields to display in search results"},
    {"lblDataType", -1, "QLabel", 2, 745, 65, 195, 20, true, "Type"},
    {"lstDisplayFields", -1, "QTreeWidget", 2, 240, 90, 705, 395, true, nullptr},
    {"cmdCheckAllDisplayFields", -1, "QPushButton", 2, 240, 500, 90, 20, true, "Check All"},
    {"cmdUncheckAllDisplayFields", -1, "QPushButton", 2, 340, 500, 100, 20, true, "Uncheck All"},
    {"lblAvailableSortFields", -1, "QLabel", 3, 245, 65, 230, 20, true, "Available Fields"},
    {"lstAvailableSortFields", -1, "QTreeWidget", 3, 240, 90, 240, 380, true, nullptr},
    {"lblInstructions", 1, "QLabel", 3, 240, 485, 240, 30, true, "Add to Sort Fields list to sort search results."},
    {"cmdAddSortField", -1, "QPushButton", 3, 500, 225, 90, 20, true, "Add \u203A"},
    {"cmdRemoveSortField", -1, "QPushButton", 3, 500, 265, 90, 20, true, "\u2039 Remove"},
    {"lblSortFields", -1, "QLabel", 3, 615, 65, 230, 20, true, "Sort Fields"},
    {"lblSortDirection", -1, "QLabel", 3, 855, 65, 85, 20, true, "Direction"},
    {"lstSortFields", -1, "QTreeWidget", 3, 610, 90, 335, 380, true, nullptr},
    {"cmdChangeSortDirection", -1, "QPushButton", 3, 805, 485, 140, 20, true, "Change Direction"},
    {"lstResults", -1, "QTableView", 4, 215, 55, 755, 455, true, nullptr},
    {"lblRecordCount", -1, "QLabel", 4, 215, 515, 200, 20, false, ""},
    {"lblInstructions", 2, "QLabel", 4, 670, 515, 300, 20, true, "Double-click a cell to view its full contents."},
};

// Criteria row 0; row i is 33 * i lower.
const Expected kRow0[] = {
    {"popCriteriaFieldNames", 0, "QComboBox", 1, 215, 65, 220, 20, true, nullptr},
    {"popOperators", 0, "QComboBox", 1, 445, 65, 130, 20, true, nullptr},
    {"txtValueLowerRange", 0, "QLineEdit", 1, 585, 65, 40, 22, true, nullptr},
    {"dtcValueLowerRange", 0, "DateFieldZRN", 1, 630, 65, 50, 22, true, nullptr},
    {"udaLowerRange", 0, "UpDownArrows", 1, 683, 65, 13, 22, true, nullptr},
    {"lblAnd", 0, "QLabel", 1, 713, 65, 25, 20, true, "and"},
    {"txtValueUpperRange", 0, "QLineEdit", 1, 715, 65, 40, 22, true, nullptr},
    {"dtcValueUpperRange", 0, "DateFieldZRN", 1, 760, 65, 20, 22, true, nullptr},
    {"udaUpperRange", 0, "UpDownArrows", 1, 783, 65, 13, 22, true, nullptr},
    {"popValues", 0, "QComboBox", 1, 810, 65, 55, 20, true, nullptr},
    {"cmdShowValuesCalendar", 0, "QPushButton", 1, 875, 65, 90, 20, true, "Show Values"},
};

// Returns label or button text; QAbstractButton covers both the push and the radio buttons. Any
// other control gives a null string, so formControls compares text only for labels and for rows
// that expect a text.
QString controlText(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return QString();
}

// findChildren searches the whole tree below the menu bar, so a submenu is found too. The first
// menu with that object name is returned, or nullptr if there is none.
QMenu *menuNamed(wdwMain *w, const QString &name)
{
    for (QMenu *m : w->menuBar()->findChildren<QMenu *>())
        if (m->objectName() == name)
            return m;
    return nullptr;
}

// Reads the item by name from mnuMain::instance(), not from the window.
bool itemEnabled(const char *name)
{
    return mnuMain::instance()->item(QString::fromLatin1(name))->isEnabled();
}

// Sets the window's content area to w x h, as a user's resize would.
void resizeContent(wdwMain *w, int width, int height)
{
    // The height the window has beyond its content is added back. For example, with a 625-pixel
    // window around 600 pixels of content, resizeContent(w, 1200, 700) asks for 1200 x 725. The
    // width takes no such offset.
    w->resize(width, height + (w->height() - w->contentSize().height()));
}

// Only the kind and the file are set; everything else keeps the defaults of ConnectionDetails.
ConnectionDetails sqliteDetails(const QString &file)
{
    ConnectionDetails d;
    d.kind = DatabaseKind::Sqlite;
    d.databaseFile = file;
    return d;
}

} // namespace

// init and cleanup run around each test. m_dir is the temporary directory for the SQLite files and
// is removed with the test object. m_fixture is the catalog file shared by several tests, and
// m_quits counts the quit requests that init routes here.
class TestMainWindowForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formControls_data();
    void formControls();
    void firstState();
    void pageControlsUseWindowCoordinates();
    void matchButtonsExcludeEachOther();
    void valueFieldsTakeLongValues();

    void placeSizeControls_data();
    void placeSizeControls();
    void resizeSnapsBackOutsideResults();
    void resultsPageFollowsTheWindow();
    void leavingResultsRestoresSizeAndCentres_data();
    void leavingResultsRestoresSizeAndCentres();
    void searchEnablingFollowsPage();

    void menuEnabling_data();
    void menuEnabling();
    void menuEnablingFollowsState();

    void boldHighlightedCell_data();
    void boldHighlightedCell();

    void statusWindow();
    void statusWindowHoldsBackOtherInput();
    void stopAsksTheResultsThreadToEnd();

    void sqliteListing_data();
    void sqliteListing();
    void sqliteFileThatDoesNotOpen_data();
    void sqliteFileThatDoesNotOpen();
    void choosingTableSetsUpSearchForm();
    void failedSetUpHidesStatusWindow();
    void emptiedTableListClearsTheChoice();
    void anotherTableKeepsResultHeadingsUntilNextSearch();

    void closingQuits();
    void closingEndsTheRunWithADialogOpen();

private:
    QTemporaryDir m_dir;
    QString m_fixture;
    int m_quits = 0;
};

// The fixture gets awkward names much like the server catalog's. The insert into auto_ids matters
// to sqliteListing, which expects exactly six rows.
void TestMainWindowForm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fixture = m_dir.filePath(QStringLiteral("catalog.sqlite"));
    QVERIFY(writeSqliteFile(m_fixture, {
        QStringLiteral("create table plain (id integer, name text)"),
        QStringLiteral("create table \"Mixed Case\" (id integer)"),
        QStringLiteral("create table \"it's\" (id integer)"),
        QStringLiteral("create table \"ünïcode 表\" (id integer)"),
        QStringLiteral("create table auto_ids (id integer primary key autoincrement, v text)"),
        QStringLiteral("insert into auto_ids (v) values ('x')"), // makes sqlite_sequence
        QStringLiteral("create view v_recent as select * from plain"),
    }));
}

// Runs before every test. Quitting only counts, so closing a window does not end the test process.
// The screen width is fixed so that centring gives the same position on any machine: (1440 - 1000)
// / 2 = 220 for the window's left edge.
void TestMainWindowForm::init()
{
    m_quits = 0;
    Seams::quit = [this] { ++m_quits; };
    Seams::availableScreenWidth = [] { return 1440; };
}

// A status window left shown would hold back clicks and keys for the next test's window, as
// statusWindowHoldsBackOtherInput shows.
void TestMainWindowForm::cleanup()
{
    if (wdwLoading *s = wdwLoading::existing())
        s->hide();
}

// Each kSingles entry gives one row, tagged with its index when it has one, as in rdoMatch(1).
// kRow0 is repeated for every criteria row, with the row as index and the top moved down 33 pixels
// a row. For example, popOperators(11) is expected at top 65 + 33 × 11 = 428.
void TestMainWindowForm::formControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("text");
    auto add = [](const Expected &e, int index, int topOffset) {
        const QString tag = index >= 0 ? QStringLiteral("%1(%2)").arg(QLatin1String(e.name)).arg(index)
                                       : QString::fromLatin1(e.name);
        QTest::newRow(qPrintable(tag)) << QString::fromLatin1(e.name) << index << QString::fromLatin1(e.base)
                                       << e.page << QRect(e.left, e.top + topOffset, e.width, e.height) << e.hidden
                                       << (e.text ? QString::fromUtf8(e.text) : QString());
    };
    for (const Expected &e : kSingles)
        add(e, e.index, 0);
    for (int row = 0; row < wdwMain::CriteriaRowCount; ++row)
        for (const Expected &e : kRow0)
            add(e, row, 33 * row);
}

// The static window is made on the first row and reused for every later one, so the long table
// checks one untouched window instead of making one per row. Page 0 controls must be children of
// the central widget, and controls of page n lie under tab page n - 1. isHidden compares the
// control's own hidden flag, not whether it is drawn.
void TestMainWindowForm::formControls()
{
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, base);
    QFETCH(int, page);
    QFETCH(QRect, geometry);
    QFETCH(bool, hidden);
    QFETCH(QString, text);

    static wdwMain *w = freshWindow(); // one untouched window for the whole table
    QWidget *c = findControl(w, name, index);
    QVERIFY2(c, "control missing");
    QVERIFY2(c->inherits(base.toLatin1().constData()), c->metaObject()->className());
    QCOMPARE(c->property("TabPanelIndex").toInt(), page);
    // Page controls lie on their page of the tab panel.
    const QTabWidget *tab = w->tabQuerySearch;
    if (page == 0)
        QCOMPARE(c->parentWidget(), w->centralWidget());
    else
        QVERIFY(tab->widget(page - 1)->isAncestorOf(c));
    QCOMPARE(c->geometry(), geometry);
    QCOMPARE(c->isHidden(), hidden);
    if (!text.isNull() || qobject_cast<QLabel *>(c))
        QCOMPARE(controlText(c), text);
}

// 159 equals the 27 entries of kSingles plus the 11 controls of kRow0 for each of 12 criteria
// rows. The key pairs name with array index, so rdoMatch 0 and 1 count separately. The size checks
// subtract the height the window has beyond its content, so they are about the content: at least
// 1000 x 600 and at most 1280 x 800.
void TestMainWindowForm::firstState()
{
    wdwMain *w = freshWindow();
    // Every control of the form is one of the named ones, each exactly once.
    QSet<QString> seen;
    for (QWidget *c : w->findChildren<QWidget *>()) {
        if (!c->property("TabPanelIndex").isValid())
            continue;
        const QString key = c->objectName() + QLatin1Char('/') + QString::number(controlIndex(c));
        QVERIFY2(!seen.contains(key), qPrintable(key));
        seen.insert(key);
    }
    QCOMPARE(seen.size(), 159);

    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Palomir"));
    QCOMPARE(w->contentSize(), QSize(1000, 600));
    QTRY_COMPARE(w->centralWidget()->size(), QSize(1000, 600));
    QCOMPARE(w->minimumSize() - QSize(0, w->height() - 600), QSize(1000, 600));
    QCOMPARE(w->maximumSize() - QSize(0, w->height() - 600), QSize(1280, 800));

    QTabWidget *tab = w->tabQuerySearch;
    QCOMPARE(tab->count(), 4);
    QCOMPARE(QStringList({tab->tabText(0), tab->tabText(1), tab->tabText(2), tab->tabText(3)}),
             QStringList({"Criteria", "Display", "Sort", "Results"}));
    QCOMPARE(tab->currentIndex(), 0);

    QVERIFY(!w->cmdSearch->isEnabled());
    QVERIFY(w->cmdSearch->isDefault());
    QVERIFY(w->rdoMatch[0]->isChecked());
    QVERIFY(!w->rdoMatch[1]->isChecked());
    for (QTreeWidget *list : {w->lstDatabaseNames, w->lstSchemaNames, w->lstTableViewNames}) {
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(!list->isHeaderHidden());
        QVERIFY(!list->isSortingEnabled());
    }
    QCOMPARE(w->lstDatabaseNames->headerItem()->text(0), QStringLiteral("Databases"));
    QCOMPARE(w->lstSchemaNames->headerItem()->text(0), QStringLiteral("Schemas"));
    QCOMPARE(w->lstTableViewNames->headerItem()->text(0), QStringLiteral("Tables/Views"));
    // Width expressions: 150%, 150% and 100% of the lists' 185 pixels.
    QCOMPARE(w->lstDatabaseNames->columnWidth(0), 277);
    QCOMPARE(w->lstSchemaNames->columnWidth(0), 277);
    QCOMPARE(w->lstTableViewNames->columnWidth(0), 185);

    // The aggregate columns of the display list stay zero pixels wide.
    QCOMPARE(w->lstDisplayFields->columnCount(), 6);
    const QList<int> displayWidths{500, 205, 0, 0, 0, 0};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(w->lstDisplayFields->columnWidth(c), displayWidths.at(c));
    // Section 2 is checked to be Fixed, so the user cannot drag that zero-width column open.
    QCOMPARE(w->lstDisplayFields->header()->sectionResizeMode(2), QHeaderView::Fixed);
    QVERIFY(w->lstDisplayFields->isHeaderHidden());
    QCOMPARE(w->lstSortFields->columnCount(), 2);
    QCOMPARE(w->lstSortFields->columnWidth(0), 240);
    QCOMPARE(w->lstSortFields->columnWidth(1), 95);
    // The results list shows its heading but has no columns until a search sets them.
    QVERIFY(!w->lstResults->isHeaderHidden());
    QCOMPARE(w->lstResults->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Nothing is drawn on the Criteria page at first; the arrows never take the focus.
    for (QWidget *c : w->pageLayer(wdwMain::PageCriteria)->findChildren<QWidget *>())
        if (c->property("TabPanelIndex").isValid())
            QVERIFY2(!c->isVisibleTo(w), qPrintable(c->objectName()));
    QCOMPARE(w->udaLowerRange[11]->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->cmdShowValuesCalendar[5]->toolTip(),
             QStringLiteral("Click to see all distinct values in this field. Note: This may take time if table has "
                            "too many records."));
}

// Mapping a page control's corner to the central widget must land on its own geometry. So the
// geometry numbers are central-widget coordinates, and each page layer sits at the central
// widget's origin. The last criteria row and the results list are tried, each with its page
// current. QTRY waits for the page change to be laid out.
void TestMainWindowForm::pageControlsUseWindowCoordinates()
{
    wdwMain *w = freshWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    for (int page : {wdwMain::PageCriteria, wdwMain::PageResults}) {
        w->tabQuerySearch->setCurrentIndex(page);
        QWidget *c = page == wdwMain::PageCriteria ? static_cast<QWidget *>(w->popOperators[11])
                                                    : static_cast<QWidget *>(w->lstResults);
        QTRY_COMPARE(c->mapTo(w->centralWidget(), QPoint(0, 0)), c->geometry().topLeft());
    }
}

// Clicked both ways, each option unchecks the other.
void TestMainWindowForm::matchButtonsExcludeEachOther()
{
    wdwMain *w = freshWindow();
    // Shown, as a table's set-up shows them: hidden, they take no click.
    for (QRadioButton *option : w->rdoMatch)
        option->show();
    w->rdoMatch[1]->click();
    QVERIFY(!w->rdoMatch[0]->isChecked());
    QVERIFY(w->rdoMatch[1]->isChecked());
    w->rdoMatch[0]->click();
    QVERIFY(w->rdoMatch[0]->isChecked());
    QVERIFY(!w->rdoMatch[1]->isChecked());
}

// 40000 characters is more than QLineEdit's default maximum length of 32767, so a field keeping
// that default would cut the text.
void TestMainWindowForm::valueFieldsTakeLongValues()
{
    // Both value fields of every row take a value list longer than a text
    // field's usual cap.
    wdwMain *w = freshWindow();
    const QString value(40000, QLatin1Char('7'));
    for (int row = 0; row < wdwMain::CriteriaRowCount; ++row)
        for (QLineEdit *field : {w->txtValueLowerRange[row], w->txtValueUpperRange[row]}) {
            field->setText(value);
            QVERIFY2(field->text() == value, qPrintable(field->objectName() + QString::number(row)));
        }
}

// The expected table-list heights follow the content height H. They are H - 200 on SQL Server and
// PostgreSQL (800 - 200 = 600, 700 - 200 = 500), H - 100 on MySQL and H on SQLite. With no type,
// the list keeps the form's 400.
void TestMainWindowForm::placeSizeControls_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("tableHeight"); // -1: left as the form made it (400)
    QTest::newRow("SQL Server minimum") << "SQL Server" << QSize(1000, 600) << 400;
    QTest::newRow("SQL Server largest") << "SQL Server" << QSize(1280, 800) << 600;
    QTest::newRow("PostgreSQL between") << "PostgreSQL" << QSize(1100, 700) << 500;
    QTest::newRow("MySQL largest") << "MySQL" << QSize(1280, 800) << 700;
    QTest::newRow("SQLite largest") << "SQLite" << QSize(1280, 800) << 800;
    QTest::newRow("no type") << "" << QSize(1280, 800) << -1;
}

// The Results page is made current first, since only there does the window keep a size above its
// minimum. As a worked case at 1280 x 800, the results list is 1280 - 245 = 1035 by 800 - 145 =
// 655, and Search sits at 1280 - 95 = 1185, 800 - 35 = 765.
void TestMainWindowForm::placeSizeControls()
{
    QFETCH(QString, type);
    QFETCH(QSize, content);
    QFETCH(int, tableHeight);

    wdwMain *w = freshWindow();
    w->setConnection({.kind = databaseKindOf(type)});
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    resizeContent(w, content.width(), content.height());
    QCOMPARE(w->contentSize(), content);
    w->PlaceSizeControls();

    const int W = content.width();
    const int H = content.height();
    QCOMPARE(w->lstTableViewNames->height(), tableHeight < 0 ? 400 : tableHeight);
    QCOMPARE(w->lstTableViewNames->geometry().topLeft(), QPoint(0, 200)); // tops are the hand-over's
    QCOMPARE(w->lstResults->geometry(), QRect(215, 55, W - 245, H - 145));
    QCOMPARE(w->lblRecordCount->geometry(), QRect(215, H - 85, 200, 20));
    QCOMPARE(w->lblInstructions[2]->geometry(), QRect(W - 330, H - 85, 300, 20));
    QCOMPARE(w->lblConnection->geometry(), QRect(200, H - 35, 600, 30));
    QCOMPARE(w->cmdSearch->geometry(), QRect(W - 95, H - 35, 80, 20));
    QCOMPARE(w->tabQuerySearch->geometry(), QRect(200, 10, W - 215, H - 65));
    QCOMPARE(w->lstDatabaseNames->geometry(), QRect(0, 0, 185, 101));
}

// Outside the Results page a resize is undone. The content goes back to 1000 x 600, and the tab
// panel to 1000 - 215 = 785 by 600 - 65 = 535, the sizes placeSizeControls gives at the minimum.
// The table list returns to 400, which is 600 - 200 on PostgreSQL.
void TestMainWindowForm::resizeSnapsBackOutsideResults()
{
    wdwMain *w = freshWindow();
    w->setConnection({.kind = DatabaseKind::PostgreSql});
    w->setGeometry(QRect(QPoint(40, 50), w->size())); // on the screen: nothing nudges it
    const QPoint corner = w->geometry().topLeft();
    resizeContent(w, 1200, 700);
    // Once the resize has settled the window is back at its minimum, in place.
    QTRY_COMPARE(w->contentSize(), QSize(1000, 600));
    QTRY_COMPARE(w->tabQuerySearch->size(), QSize(785, 535));
    QCOMPARE(w->geometry().topLeft(), corner);
    QCOMPARE(w->lblConnection->y(), 565);
    QCOMPARE(w->cmdSearch->pos(), QPoint(905, 565));
    QCOMPARE(w->lstTableViewNames->height(), 400);
}

// On SQLite the table list is as tall as the content, 800. A request for 1500 x 900 is held to the
// largest size, so the results list stays 1035 x 655.
void TestMainWindowForm::resultsPageFollowsTheWindow()
{
    wdwMain *w = freshWindow();
    w->setConnection({.kind = DatabaseKind::Sqlite});
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    resizeContent(w, 1280, 800);
    QTRY_COMPARE(w->lstResults->size(), QSize(1035, 655));
    QCOMPARE(w->contentSize(), QSize(1280, 800));
    QCOMPARE(w->cmdSearch->pos(), QPoint(1185, 765));
    QCOMPARE(w->lstTableViewNames->height(), 800);
    // The window may not grow past its largest size.
    resizeContent(w, 1500, 900);
    QTRY_COMPARE(w->lstResults->size(), QSize(1035, 655));
    QCOMPARE(w->contentSize(), QSize(1280, 800));
}

// The expected left edge is the screen width less the 1000-pixel window, halved. That gives (1440
// - 1000) / 2 = 220, and (900 - 1000) / 2 = -50 on a screen narrower than the window. The top is
// expected at 80 in every row.
void TestMainWindowForm::leavingResultsRestoresSizeAndCentres_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<bool>("tableChosen");
    QTest::addColumn<int>("left");
    QTest::newRow("wide screen, table chosen") << 1440 << true << 220;
    QTest::newRow("wide screen, no table") << 1440 << false << 220;
    QTest::newRow("screen narrower than the window") << 900 << true << -50;
}

// Going from Results to Sort brings the window back to its minimum at once, without QTRY. The
// results list returns to its form size of 755 x 455, and the MySQL table list to 600 - 100 = 500.
// Search follows only whether a table is chosen.
void TestMainWindowForm::leavingResultsRestoresSizeAndCentres()
{
    QFETCH(int, screenWidth);
    QFETCH(bool, tableChosen);
    QFETCH(int, left);

    Seams::availableScreenWidth = [screenWidth] { return screenWidth; };
    wdwMain *w = freshWindow();
    w->setConnection({.kind = DatabaseKind::MySql});
    w->setTableViewName(tableChosen ? QStringLiteral("t") : QString());
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    resizeContent(w, 1280, 800);
    QTRY_COMPARE(w->lstResults->size(), QSize(1035, 655));

    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);
    QCOMPARE(w->contentSize(), QSize(1000, 600));
    QCOMPARE(w->geometry().topLeft(), QPoint(left, 80));
    QCOMPARE(w->lstResults->size(), QSize(755, 455));
    QCOMPARE(w->lstTableViewNames->height(), 500);
    QCOMPARE(w->cmdSearch->isEnabled(), tableChosen);
}

// With a table chosen, Search is enabled on Criteria and Display and disabled on Results. It is
// disabled on Sort once no table is chosen.
void TestMainWindowForm::searchEnablingFollowsPage()
{
    wdwMain *w = freshWindow();
    const QRect before = w->geometry();
    w->setTableViewName(QStringLiteral("t"));
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageDisplay);
    QVERIFY(w->cmdSearch->isEnabled());
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    QVERIFY(!w->cmdSearch->isEnabled());
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    QVERIFY(w->cmdSearch->isEnabled());
    w->setTableViewName(QString());
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);
    QVERIFY(!w->cmdSearch->isEnabled());
    // At the minimum size a page change neither moves nor resizes the window.
    QCOMPARE(w->geometry(), before);
}

// Pages are indexed 0 Criteria, 1 Display, 2 Sort and 3 Results. In these rows, export follows
// whether the results list is shown, estimate needs a table and a page other than Results, and
// explain needs only a table.
void TestMainWindowForm::menuEnabling_data()
{
    QTest::addColumn<bool>("tableChosen");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("resultsShown");
    QTest::addColumn<bool>("exportResults");
    QTest::addColumn<bool>("estimate");
    QTest::addColumn<bool>("explain");
    QTest::newRow("nothing chosen") << false << 0 << false << false << false << false;
    QTest::newRow("table, Criteria") << true << 0 << false << false << true << true;
    QTest::newRow("table, Display") << true << 1 << false << false << true << true;
    QTest::newRow("table, Sort") << true << 2 << false << false << true << true;
    QTest::newRow("table, Results with rows") << true << 3 << true << true << false << true;
    QTest::newRow("results shown, on Criteria") << true << 0 << true << true << true << true;
    QTest::newRow("no table, Results page") << false << 3 << false << false << false << false;
}

// The state is set directly on the widgets, so only the aboutToShow emitted below applies the
// rules. The separator item must stay invisible.
void TestMainWindowForm::menuEnabling()
{
    QFETCH(bool, tableChosen);
    QFETCH(int, page);
    QFETCH(bool, resultsShown);
    QFETCH(bool, exportResults);
    QFETCH(bool, estimate);
    QFETCH(bool, explain);

    wdwMain *w = freshWindow();
    w->tabQuerySearch->setCurrentIndex(page);
    w->lstResults->setVisible(resultsShown);
    w->setTableViewName(tableChosen ? QStringLiteral("t") : QString());
    // The rules are applied as a menu is about to open.
    QMenu *query = menuNamed(w, QStringLiteral("QueryMenu"));
    QVERIFY(query);
    emit query->aboutToShow();
    QCOMPARE(itemEnabled("FileExportResults"), exportResults);
    QCOMPARE(itemEnabled("QueryEstimate"), estimate);
    QCOMPARE(itemEnabled("QueryExplain"), explain);
    QVERIFY(!mnuMain::instance()->item(QStringLiteral("FileSeparator1"))->isVisible());
    // Everything else keeps its own enabling.
    QVERIFY(itemEnabled("FileConnect"));
    QVERIFY(itemEnabled("FileManageConnections"));
}

// Unlike menuEnabling, no menu is opened. The page change and the results list's show and hide
// must update the items by themselves.
void TestMainWindowForm::menuEnablingFollowsState()
{
    // The state changes the window makes itself update the items at once.
    wdwMain *w = freshWindow();
    w->setTableViewName(QStringLiteral("t"));
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    QVERIFY(!itemEnabled("QueryEstimate"));
    QVERIFY(itemEnabled("QueryExplain"));
    w->lstResults->show();
    QVERIFY(itemEnabled("FileExportResults"));
    w->lstResults->hide();
    QVERIFY(!itemEnabled("FileExportResults"));
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    QVERIFY(itemEnabled("QueryEstimate"));
}

// A selected value of -1 leaves every row unselected. In "selection moves the mark", rows 0 and 2
// start bold and row 3 is selected, so afterwards only row 3 is bold.
void TestMainWindowForm::boldHighlightedCell_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QList<int>>("boldBefore");
    QTest::addColumn<int>("selected"); // -1 none
    QTest::newRow("empty list") << 0 << QList<int>() << -1;
    QTest::newRow("selection moves the mark") << 4 << QList<int>{0, 2} << 3;
    QTest::newRow("no selection leaves all plain") << 3 << QList<int>{1} << -1;
    QTest::newRow("selected row already bold") << 2 << QList<int>{1} << 1;
}

// The helper is tried on a bare BrowseList, not on the window. Only column 0 is its concern:
// column 1 is set bold on every row and must stay so, and each cell's point size must stay the
// list's.
void TestMainWindowForm::boldHighlightedCell()
{
    QFETCH(int, rowCount);
    QFETCH(QList<int>, boldBefore);
    QFETCH(int, selected);

    BrowseList list;
    list.setFont(smallSystemFont());
    list.setColumnCount(2);
    QFont bold = list.font();
    bold.setBold(true);
    for (int i = 0; i < rowCount; ++i) {
        auto *item = new QTreeWidgetItem(&list, {QString::number(i), QStringLiteral("second")});
        item->setFont(1, bold); // only the first cell is the helper's
        if (boldBefore.contains(i))
            item->setFont(0, bold);
    }
    if (selected >= 0)
        list.topLevelItem(selected)->setSelected(true);

    modCommon::BoldHighlightedCell(&list);
    for (int i = 0; i < rowCount; ++i) {
        const QTreeWidgetItem *item = list.topLevelItem(i);
        // A cell without a font of its own is drawn in the list's font.
        const QFont drawn = item->data(0, Qt::FontRole).isValid() ? item->font(0) : list.font();
        QCOMPARE(drawn.bold(), i == selected);
        QCOMPARE(drawn.pointSizeF(), list.font().pointSizeF());
        QVERIFY(item->font(1).bold());
    }
}

// setHeight(50) with Stop hidden gives the short form without the button. After the hide, the
// window keeps its last text and its hidden Stop for the next caller, and the main window's page
// is left unchanged.
void TestMainWindowForm::statusWindow()
{
    wdwMain *w = freshWindow();
    wdwLoading *s = wdwLoading::instance(w);
    QVERIFY(s->isHidden()); // shown only by its callers
    QCOMPARE(s->windowTitle(), QStringLiteral("Status"));
    QCOMPARE(s->clientSize(), QSize(300, 100));
    QVERIFY(!(s->windowFlags() & Qt::WindowCloseButtonHint));
    // Nothing to type into: never activated, never given the keyboard.
    QVERIFY(s->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(s->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(s->txtStatus->geometry(), QRect(15, 15, 235, 20));
    QCOMPARE(s->pwlStatus->geometry(), QRect(269, 17, 16, 16));
    QCOMPARE(s->cmdStop->geometry(), QRect(205, 65, 80, 20));
    QCOMPARE(s->cmdStop->text(), QStringLiteral("Stop"));
    QVERIFY(!s->cmdStop->isDefault());
    QVERIFY(!s->cmdStop->autoDefault());

    s->cmdStop->setVisible(false);
    s->setHeight(50);
    s->txtStatus->setText(QStringLiteral("Setting up search form."));
    s->show();
    QVERIFY(s->isVisible());
    QCOMPARE(s->clientHeight(), 50);
    // Only the caller hides it: Escape does not.
    QTest::keyClick(s, Qt::Key_Escape);
    QVERIFY(s->isVisible());
    s->hide();
    QVERIFY(statusWindowHidden());
    // It keeps what was set last.
    QCOMPARE(s->txtStatus->text(), QStringLiteral("Setting up search form."));
    QVERIFY(s->cmdStop->isHidden());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
}

// The Display tab click and the Right key must both leave the Criteria page current. Escape sent
// to the main window leaves the status window up. Two presses of Stop are counted, one by mouse
// and one by the space bar sent to the tab bar.
void TestMainWindowForm::statusWindowHoldsBackOtherInput()
{
    // Modal for the user: while it is shown the main window takes no click
    // and no key; Stop takes the mouse, and the space bar from the keyboard.
    wdwMain *w = freshWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    wdwLoading *s = wdwLoading::instance(w);
    int stops = 0;
    connect(s->cmdStop, &QPushButton::clicked, w, [&stops] { ++stops; });
    QTabBar *tabs = w->tabQuerySearch->tabBar();
    const QPoint displayTab = tabs->tabRect(wdwMain::PageDisplay).center();

    s->cmdStop->setVisible(true);
    s->setHeight(100);
    s->show();
    QVERIFY(QTest::qWaitForWindowExposed(s));
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, displayTab);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QTest::keyClick(tabs, Qt::Key_Right);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(s->isVisible());
    QCOMPARE(stops, 0);
    QTest::mouseClick(s->cmdStop, Qt::LeftButton);
    QCOMPARE(stops, 1);
    QTest::keyClick(tabs, Qt::Key_Space);
    // The space bar animates a click: the button shows pressed at once, and its clicked signal
    // comes after a short delay. The count is therefore waited for with QTRY.
    QVERIFY(s->cmdStop->isDown()); // pressed as a click animates it
    QTRY_COMPARE(stops, 2);
    QVERIFY(s->isVisible()); // Stop does not hide it: its caller does

    // Without Stop on it, the space bar does nothing.
    s->cmdStop->setVisible(false);
    QTest::keyClick(tabs, Qt::Key_Space);
    QVERIFY(!s->cmdStop->isDown());
    QCOMPARE(stops, 2);

    // Hidden, the main window takes its input again.
    s->hide();
    QVERIFY(s->isHidden());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, displayTab);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageDisplay));

    // Hidden before the window manager has mapped it: the main window takes
    // its input at once, the window goes once mapped, and a show meanwhile
    // keeps it up.
    const QPoint criteriaTab = tabs->tabRect(wdwMain::PageCriteria).center();
    // A show followed at once by a hide leaves the hide pending, because the window has not been
    // mapped yet, and the tab click still gets through. A second show cancels the pending hide,
    // and the Display click is held back again.
    s->show();
    s->hide();
    QVERIFY(s->hidePending());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, criteriaTab);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    s->show();
    QVERIFY(!s->hidePending());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, displayTab);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    s->hide();
    QTRY_VERIFY(s->isHidden());

    // Closing it, as quitting closes every window, hides it at once.
    s->show();
    s->close();
    QVERIFY(s->isHidden());
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, displayTab);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageDisplay));
}

// A press of Stop before any search must do nothing, since there is no results thread yet. The
// recursive query counts up to 50 million, so the thread is still running when Stop is pressed.
// The test then waits up to 30 seconds for it to finish and checks that it ended as stopped.
void TestMainWindowForm::stopAsksTheResultsThreadToEnd()
{
    wdwMain *w = freshWindow();
    wdwLoading *s = wdwLoading::instance(w);
    QVERIFY(!w->DRT());
    s->cmdStop->click(); // no search yet: nothing to stop

    w->setConnection(sqliteDetails(m_fixture));
    // Far more rows than the test waits for.
    const QString endless = QStringLiteral(
        "with recursive s(x) as (select 1 union all select x + 1 from s where x < 50000000) select x from s");
    QCOMPARE(w->ShowResults(endless, w->connectionDetails()), 0);
    DisplayResultsThread *thread = w->DRT();
    QVERIFY(thread);
    QVERIFY(!thread->isTerminating());
    s->cmdStop->setVisible(true);
    s->cmdStop->click();
    QVERIFY(thread->isTerminating());
    s->cmdStop->click(); // a second press changes nothing
    QVERIFY(thread->isTerminating());
    QVERIFY(QTest::qWaitFor([thread] { return thread->isFinished(); }, 30000));
    QCOMPARE(thread->endReason(), DisplayResultsThread::EndReason::Stopped);
}

// listedBefore is empty for a fresh list. Otherwise its one row must be gone after the listing.
void TestMainWindowForm::sqliteListing_data()
{
    QTest::addColumn<QString>("listedBefore"); // a leftover row of an earlier listing
    QTest::newRow("empty list") << QString();
    QTest::newRow("after an earlier listing") << QStringLiteral("old_table");
}

// The order ignores case: auto_ids, it's, Mixed Case, plain and v_recent, then ünïcode 表. The
// column width 370 is 200% of the list's 185 pixels.
void TestMainWindowForm::sqliteListing()
{
    QFETCH(QString, listedBefore);
    wdwMain *w = freshWindow();
    if (!listedBefore.isEmpty())
        new QTreeWidgetItem(w->lstTableViewNames, {listedBefore});
    MessageRecorder messages;
    w->PopulateListTablesViews(sqliteDetails(m_fixture), QString());
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(messages.messages.isEmpty());
    // Tables and views by name, the file's internal tables left out.
    QCOMPARE(rows(w->lstTableViewNames), QStringList({"auto_ids", "it's", "Mixed Case", "plain", "v_recent",
                                                      "ünïcode 表"}));
    for (int i = 0; i < w->lstTableViewNames->topLevelItemCount(); ++i)
        QVERIFY(!w->lstTableViewNames->topLevelItem(i)->icon(0).isNull());
    auto *list = static_cast<BrowseList *>(w->lstTableViewNames);
    QCOMPARE(list->widthExpression(), QStringLiteral("200%"));
    QCOMPARE(list->columnWidth(0), 370);
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(boldRows(list).isEmpty());
}

// The missing file lies in a directory that does not exist either. The second file holds 4096
// bytes of x, which SQLite does not accept as a database. Both are made while the data rows are
// built.
void TestMainWindowForm::sqliteFileThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("nowhere/none.sqlite"));
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(4096, 'x'));
    QTest::newRow("not a database") << text;
}

// Whatever the list showed before is gone even on failure, and the width expression is 200%, as
// after a listing that works. The last check shows that the failed open left no file at the
// missing path.
void TestMainWindowForm::sqliteFileThatDoesNotOpen()
{
    QFETCH(QString, file);
    wdwMain *w = freshWindow();
    fillJunk(w->lstTableViewNames);
    MessageRecorder messages;
    w->PopulateListTablesViews(sqliteDetails(file), QString());
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    const auto &m = messages.messages.first();
    // The database's own text, not one of the fixed sentences.
    QVERIFY(!m.message.isEmpty());
    QVERIFY2(!m.message.startsWith(QLatin1String("An error occurred")), qPrintable(m.message));
    QCOMPARE(m.icon, 1);
    QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(m.parent, w);
    QCOMPARE(w->lstTableViewNames->topLevelItemCount(), 0);
    QCOMPARE(static_cast<BrowseList *>(w->lstTableViewNames)->widthExpression(), QStringLiteral("200%"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("nowhere/none.sqlite"))));
}

// The listing comes first, and its status window must be gone before the counter is installed, so
// that only the choice's own showing is counted. The leftover Results page, shown results, second
// match option and sort field are the state the choice must reset.
void TestMainWindowForm::choosingTableSetsUpSearchForm()
{
    wdwMain *w = freshWindow();
    w->setConnection(sqliteDetails(m_fixture));
    w->PopulateListTablesViews(sqliteDetails(w->DatabaseFile()), QString());
    QVERIFY(TestSupport::waitsEnd());
    // The listing's own status window has gone before the choice shows it.
    QVERIFY(statusWindowHidden());
    // Leftovers of an earlier table that the choice must clear away.
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageResults);
    w->lstResults->show();
    w->rdoMatch[1]->setChecked(true);
    new QTreeWidgetItem(w->lstSortFields, {QStringLiteral("old")});

    MessageRecorder messages;
    int statusShown = 0;
    wdwLoading *status = wdwLoading::instance(w);
    // Counts Show events on the status window. It returns false, so each event still reaches the
    // window.
    struct ShowCounter : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &statusShown;
    status->installEventFilter(&counter);

    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("it's")));
    QVERIFY(TestSupport::waitsEnd());
    status->removeEventFilter(&counter);

    QVERIFY(messages.messages.isEmpty());
    QCOMPARE(w->TableViewName(), QStringLiteral("it's"));
    QCOMPARE(w->lstTableViewNames->toolTip(), QStringLiteral("Selected Table/View: it's"));
    QCOMPARE(boldRows(w->lstTableViewNames), QStringList{QStringLiteral("it's")});
    QCOMPARE(static_cast<BrowseList *>(w->lstTableViewNames)->selectedText(), QStringLiteral("it's"));
    // The status window was shown with Stop (nothing else bounds a server
    // that never answers the catalogue), and is gone again.
    QCOMPARE(statusShown, 1);
    QVERIFY(statusWindowHidden());
    QVERIFY(!status->cmdStop->isHidden());
    QCOMPARE(status->clientHeight(), 100);
    QCOMPARE(status->txtStatus->text(), QStringLiteral("Setting up search form."));
    // The form was cleared for the new table and brought to the Criteria page.
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QVERIFY(w->lstResults->isHidden());
    QVERIFY(w->rdoMatch[0]->isChecked());
    QCOMPARE(w->lstSortFields->topLevelItemCount(), 0);
    QVERIFY(w->cmdSearch->isEnabled());
    QVERIFY(itemEnabled("QueryEstimate"));
    QVERIFY(itemEnabled("QueryExplain"));
    QVERIFY(!itemEnabled("FileExportResults"));

    // A heading click changes no choice and lists nothing.
    QHeaderView *heading = w->lstTableViewNames->header();
    // Sorting is off on the list, so a heading click reorders nothing: auto_ids stays first and
    // all six rows remain.
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, QPoint(20, heading->height() / 2));
    QVERIFY(!w->lstTableViewNames->isHeaderHidden());
    QCOMPARE(w->TableViewName(), QStringLiteral("it's"));
    QCOMPARE(w->lstTableViewNames->topLevelItemCount(), 6);
    QCOMPARE(rows(w->lstTableViewNames).first(), QStringLiteral("auto_ids"));

    // Clearing the selection hides the form and forgets the table.
    w->lstTableViewNames->clearSelection();
    QCOMPARE(w->TableViewName(), QString());
    QCOMPARE(w->lstTableViewNames->toolTip(), QString());
    QVERIFY(boldRows(w->lstTableViewNames).isEmpty());
    QVERIFY(!w->cmdSearch->isEnabled());
    QVERIFY(!itemEnabled("QueryExplain"));
}

// The table list is built from the fixture, and then the connection is pointed at a file that does
// not exist. Setting up the chosen table therefore fails after the choice is made.
void TestMainWindowForm::failedSetUpHidesStatusWindow()
{
    wdwMain *w = freshWindow();
    w->setConnection({.kind = DatabaseKind::Sqlite});
    w->PopulateListTablesViews(sqliteDetails(m_fixture), QString());
    QVERIFY(TestSupport::waitsEnd());
    // The file has gone away since it was listed.
    w->setConnection(sqliteDetails(m_dir.filePath(QStringLiteral("gone.sqlite"))));

    MessageRecorder messages;
    bool statusHiddenAtMessage = false;
    // This hook is set after the recorder is made and writes into the recorder's list itself. It
    // also notes whether the status window was already hidden, or had its hide pending, when the
    // message came.
    Seams::message = [&](const QString &message, int icon, const QString &title, QWidget *parent) {
        // Hidden, or its hide asked for and the window going once mapped.
        const wdwLoading *s = wdwLoading::existing();
        statusHiddenAtMessage = s && (s->isHidden() || s->hidePending());
        messages.messages.append({message, icon, title, parent});
    };
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("plain")));
    QVERIFY(TestSupport::waitsEnd());

    QCOMPARE(messages.messages.size(), 1);
    // The sentence, then why.
    QCOMPARE(messages.messages.first().message, QStringLiteral("An error occurred trying to set up search form.\n"
                                                               "unable to open database file"));
    QCOMPARE(messages.messages.first().icon, 1);
    QCOMPARE(messages.messages.first().title, QStringLiteral("Error"));
    QCOMPARE(messages.messages.first().parent, w);
    QVERIFY(statusHiddenAtMessage);
    QVERIFY(statusWindowHidden());
    // The choice stands; the form stays hidden and Search disabled.
    QCOMPARE(w->TableViewName(), QStringLiteral("plain"));
    QCOMPARE(w->lstTableViewNames->toolTip(), QStringLiteral("Selected Table/View: plain"));
    QVERIFY(!w->cmdSearch->isEnabled());
    QVERIFY(w->rdoMatch[0]->isHidden());

    // Choosing the same, still selected row again sets nothing up again.
    messages.clear();
    // The row is still current and selected, so setting it current again changes nothing, no
    // set-up runs and no message appears.
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("plain")));
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(messages.messages.isEmpty());
}

// After the new listing the choice is cleared, even though the same six names come back.
void TestMainWindowForm::emptiedTableListClearsTheChoice()
{
    // A new listing while a table is chosen leaves no form of the old table behind.
    wdwMain *w = freshWindow();
    w->setConnection(sqliteDetails(m_fixture));
    w->PopulateListTablesViews(sqliteDetails(m_fixture), QString());
    QVERIFY(TestSupport::waitsEnd());
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("plain")));
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(w->cmdSearch->isEnabled());
    w->PopulateListTablesViews(sqliteDetails(m_fixture), QString());
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->TableViewName(), QString());
    QVERIFY(!w->cmdSearch->isEnabled());
    QCOMPARE(w->lstTableViewNames->toolTip(), QString());
    QCOMPARE(w->lstTableViewNames->topLevelItemCount(), 6);
}

// The search helper goes to Criteria first, since Search is disabled on the Results page, and then
// waits up to 30 seconds for the results thread to finish. The width of 123 set on column 0 shows
// that choosing another table leaves the old columns as they were.
void TestMainWindowForm::anotherTableKeepsResultHeadingsUntilNextSearch()
{
    const QString file = m_dir.filePath(QStringLiteral("headings.sqlite"));
    QVERIFY(writeSqliteFile(file, {
        QStringLiteral("create table first (id integer, name text)"),
        QStringLiteral("insert into first values (1, 'one'), (2, 'two')"),
        QStringLiteral("create table second (code text)"),
        QStringLiteral("insert into second values ('x')"),
    }));
    MessageRecorder messages;
    wdwMain *w = openTable(QStringLiteral("SQLite"), QStringLiteral("first"), file, QString());
    QVERIFY(w);
    auto *model = qobject_cast<ResultsModel *>(w->lstResults->model());
    QVERIFY(model);
    auto search = [w] {
        w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
        w->cmdSearch->click();
        return QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 30000);
    };
    QVERIFY(search());
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
    QCOMPARE(model->headings(), QStringList({"id", "name"}));
    QCOMPARE(model->rowCount(), 2);
    w->lstResults->setColumnWidth(0, 123);

    // Another table: the list is hidden and emptied, its headings and columns stay.
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("second")));
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(w->lstResults->isHidden());
    QVERIFY(w->lblRecordCount->isHidden());
    QVERIFY(w->lblInstructions[2]->isHidden());
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->headings(), QStringList({"id", "name"}));
    QCOMPARE(w->lstResults->header()->count(), 2);
    QCOMPARE(w->lstResults->columnWidth(0), 123);

    // The next search sets them.
    QVERIFY(search());
    QVERIFY(messages.messages.isEmpty());
    QCOMPARE(model->headings(), QStringList({"code"}));
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(w->lstResults->isVisible());
}

// Closing the main window asks to quit exactly once, even with another top-level window open. init
// has made quit only count.
void TestMainWindowForm::closingQuits()
{
    wdwMain *w = freshWindow();
    QDialog other;
    other.show();
    w->close();
    QCOMPARE(m_quits, 1);
}

// The close is queued with a zero timer so that it runs inside the event loop started below. A
// 10-second guard ends the loop with code 1 if nothing else does. An exit code of 0 with the guard
// unfired therefore means the close ended the run. Afterwards, quit is set to do nothing again.
void TestMainWindowForm::closingEndsTheRunWithADialogOpen()
{
    // The real quit, in a running event loop, with another window still open.
    Seams::restoreDefaults();
    wdwMain *w = freshWindow();
    QDialog other;
    other.show();
    QTimer::singleShot(0, w, [w] { w->close(); });
    bool timedOut = false;
    QTimer::singleShot(10000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    const int code = QCoreApplication::exec();
    QVERIFY(!timedOut);
    QCOMPARE(code, 0);
    Seams::quit = [] {};
}

// The moc output included below is needed because TestMainWindowForm is declared with Q_OBJECT in
// this .cpp file.
MAINWINDOW_TEST_MAIN(TestMainWindowForm)
#include "tst_mainwindow_form.moc"
