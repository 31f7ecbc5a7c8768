// The Search command end to end on the real main window: a table chosen in
// the browse list, the form filled through its widgets, Search pressed, and
// the results list, its label, the status window and the pages followed
// through the fill, Stop, failures, the row cap, sorting and the cell detail;
// and the results list's own settings on a list of its own.
// Tables and schemas of this program start with "srch_"; those on the
// servers carry the run's tag, so that two runs at once keep apart.
#include "mainwindow/MainWindowTestSupport.h"

#include "app/MenuBars.h"
#include "mainwindow/wdwLoading.h"
#include "core/results/DisplayResultsThread.h"
#include "core/results/TabDelimitedWriter.h"
#include "core/results/ResultsModel.h"
#include "platform/BackgroundThreads.h"
#include "results/ResultsList.h"
#include "results/ShowValuesList.h"
#include "results/wdwDetail.h"
#include "results/wdwShowValues.h"
#include "ui/ResultsView.h"
#include "ui/DialogBehaviour.h"
#include "testsupport/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTabWidget>

#include <optional>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

// PostgreSQL: the tables sit in a schema of this run.
QString pgSchema()
{
    return uniqueName(QStringLiteral("srch"));
}

// MySQL: the tables of this run carry its tag; elsewhere the base name.
QString tableName(const QString &type, const QString &base)
{
    return type == QLatin1String("MySQL") ? uniqueName(base) : base;
}

const QString kErrorSentence = QStringLiteral("An error occurred trying to display results.");
constexpr int BigRows = 250000;

// id, name, amount, price, born. Names and amounts hold empty cells and equal
// values; as text, the amounts and prices would sort differently.
const char *const kItemRows[] = {
    "(1, 'ann', 10, 1000, '2024-01-05')",  "(2, 'bob', 9, 5.5, '2023-02-01')", "(3, '', 100, 20, null)",
    "(4, 'cy', 9, -5, '2022-03-03')",      "(5, null, 10.5, 1234.5, '2021-01-01')",
    "(6, 'dee', 0, 0, '2020-01-01')",      "(7, 'eve', null, 7, '2019-01-01')",
};

QString itemInserts(const QString &table)
{
    QStringList values;
    for (const char *row : kItemRows)
        values << QString::fromLatin1(row);
    return QStringLiteral("insert into %1 values ").arg(table) + values.join(QLatin1Char(','));
}

// Texts that start with (or are) U+FEFF, which UTF-8 decoders like to take
// for a byte-order mark; one holds it inside, one a character beyond the BMP.
const QStringList kBomNames{QStringLiteral("\uFEFFbom"), QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFFx"),
                            QStringLiteral("a\uFEFFb"), QStringLiteral("\uFEFF\U0001F600")};

QString bomInserts(const QString &table)
{
    QStringList values;
    for (int i = 0; i < kBomNames.size(); ++i)
        values << QStringLiteral("(%1, '%2')").arg(i + 1).arg(kBomNames[i]);
    return QStringLiteral("insert into %1 values ").arg(table) + values.join(QLatin1Char(','));
}

bool statusShown()
{
    return wdwLoading::existing() && !wdwLoading::existing()->isHidden();
}

bool exportEnabled()
{
    QAction *a = mnuMain::instance()->item(QStringLiteral("FileExportResults"));
    return a && a->isEnabled();
}

// Search as the user presses it: from a page other than Results.
void pressSearch(wdwMain *w)
{
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    QVERIFY(w->cmdSearch->isEnabled());
    w->cmdSearch->click();
}

// Far more rows than a test waits for: a fill of it is stopped, never finished.
const QString kEndless = QStringLiteral(
    "with recursive s(x) as (select 1 union all select x + 1 from s where x < 50000000) select x, 'row ' || x from s");

int showOnWindow(wdwMain *w, const QString &sql)
{
    return w->ShowResults(sql, w->connectionDetails());
}

bool fillEnded(wdwMain *w, int ms = 60000)
{
    return QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, ms);
}

void choose(QComboBox *list, const QString &text)
{
    const int i = list->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    list->setCurrentIndex(i);
}

// Dark pixels, the heading's text, in the part of a column's heading that
// the list shows.
int headingInk(QHeaderView *header, int section)
{
    const QImage image = header->grab().toImage();
    const int start = header->sectionViewportPosition(section);
    // Clear of the lines between headings.
    const int left = std::max(0, start) + 3;
    const int right = std::min(header->viewport()->width(), start + header->sectionSize(section)) - 3;
    int ink = 0;
    for (int x = left; x < right; ++x)
        for (int y = 2; y < image.height() - 2; ++y)
            ink += qGray(image.pixel(x, y)) < 100;
    return ink;
}

void clickHeader(wdwMain *w, int section)
{
    QHeaderView *h = w->lstResults->header();
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

void doubleClickCell(wdwMain *w, int row, int col)
{
    // Near the cell's left edge: the last column reaches far beyond the view.
    const QRect cell = w->lstResults->visualRect(resultsModel(w)->index(row, col));
    const QPoint at(cell.left() + 10, cell.center().y());
    QTest::mouseClick(w->lstResults->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->lstResults->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void searchShowsRows_data() { addDatabaseTypes(); }
    void searchShowsRows();
    void headerClicksSort_data() { addDatabaseTypes(); }
    void headerClicksSort();
    void sortThatFailsKeepsTheList();
    void aggregatedColumnSortsByValue_data() { addDatabaseTypes(); }
    void aggregatedColumnSortsByValue();
    void stopKeepsExactCount_data() { addDatabaseTypes(); }
    void stopKeepsExactCount();
    void failedStartReturnsToCriteria_data();
    void failedStartReturnsToCriteria();
    void failureDuringFillKeepsRows();
    void rowCapHolds_data() { addDatabaseTypes(); }
    void rowCapHolds();
    void newSearchStopsTheLastOne();
    void clearingAndClosingStopTheFill();
    void doubleClickShowsCell();
    void cellTextIsTheDatabasesText_data() { addDatabaseTypes(); }
    void cellTextIsTheDatabasesText();
    void everyHeadingShowsOverItsColumn();

    // The results list's settings, on a list of the test's own.
    void listAfterAFill();
    void columnWidths_data();
    void columnWidths();
    void copyTakesTheWholeCell();
    void detailShowsCell();

private:
    // A fresh window on the test database with the table (its base name) chosen.
    wdwMain *chooseTable(const QString &type, const QString &base);
    // Chooses srch_items and asks for the rows with id > 1, by id.
    wdwMain *itemsForm(const QString &type);
    bool makeSqlite();

    QTemporaryDir m_dir;
    QString m_file;
    bool m_pg = false;
    bool m_my = false;
    int m_queryLimit = 0;
    // Catches a message no test asked for, which would otherwise wait for a click.
    std::optional<MessageRecorder> m_unexpected;
};

void TestSearch::initTestCase()
{
    m_queryLimit = App::instance()->QueryLimit;
    QCOMPARE(m_queryLimit, 200000);
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("srch.sqlite"));
    QVERIFY(makeSqlite());
    if (serverConfigured(QStringLiteral("PostgreSQL"))) {
        DatabaseConnection pg;
        QVERIFY(openServer(pg, QStringLiteral("PostgreSQL")));
        const QString schema = pgSchema();
        QVERIFY(m_pg = execAll(pg, {
            QStringLiteral("drop schema if exists %1 cascade").arg(schema),
            QStringLiteral("create schema %1").arg(schema),
            QStringLiteral("create table %1.srch_items (id integer, name varchar(40), amount numeric(10,2), "
                           "price money, born date)").arg(schema),
            itemInserts(schema + QStringLiteral(".srch_items")),
            QStringLiteral("create table %1.srch_big (id integer, label varchar(20), amount numeric(12,2))").arg(schema),
            QStringLiteral("insert into %1.srch_big select x, 'row ' || x, x / 4.0 from generate_series(1, %2) x")
                .arg(schema).arg(BigRows),
            QStringLiteral("create table %1.srch_bom (id integer, name varchar(40))").arg(schema),
            bomInserts(schema + QStringLiteral(".srch_bom")),
        }));
    }
    if (serverConfigured(QStringLiteral("MySQL"))) {
        DatabaseConnection my;
        QVERIFY(openServer(my, QStringLiteral("MySQL")));
        const QString items = tableName(QStringLiteral("MySQL"), QStringLiteral("srch_items"));
        const QString big = tableName(QStringLiteral("MySQL"), QStringLiteral("srch_big"));
        const QString bom = tableName(QStringLiteral("MySQL"), QStringLiteral("srch_bom"));
        QVERIFY(m_my = execAll(my, {
            QStringLiteral("drop table if exists %1, %2, %3").arg(items, big, bom),
            QStringLiteral("create table %1 (id int, name varchar(40), amount decimal(10,2), price decimal(10,2), "
                           "born date)").arg(items),
            itemInserts(items),
            QStringLiteral("create table %1 (id int, label varchar(20), amount decimal(12,2))").arg(big),
            QStringLiteral("insert into %1 select seq, concat('row ', seq), seq / 4 from seq_1_to_%2").arg(big).arg(BigRows),
            // Compared byte for byte: other collations ignore U+FEFF.
            QStringLiteral("create table %1 (id int, name varchar(40) character set utf8mb4 collate utf8mb4_bin)").arg(bom),
            bomInserts(bom),
        }));
    }
}

void TestSearch::cleanupTestCase()
{
    DatabaseConnection pg, my;
    if (m_pg && openServer(pg, QStringLiteral("PostgreSQL")))
        execAll(pg, {QStringLiteral("drop schema if exists %1 cascade").arg(pgSchema())});
    if (m_my && openServer(my, QStringLiteral("MySQL")))
        execAll(my, {QStringLiteral("drop table if exists %1, %2, %3, %4")
                         .arg(tableName(QStringLiteral("MySQL"), QStringLiteral("srch_items")),
                              tableName(QStringLiteral("MySQL"), QStringLiteral("srch_big")),
                              tableName(QStringLiteral("MySQL"), QStringLiteral("srch_gone")),
                              tableName(QStringLiteral("MySQL"), QStringLiteral("srch_bom")))});
}

void TestSearch::init()
{
    App::instance()->QueryLimit = m_queryLimit;
    m_unexpected.emplace();
}

void TestSearch::cleanup()
{
    // No test leaves a fill running into the next.
    if (wdwMain *w = wdwMain::existing())
        w->EndSearch();
    if (wdwDetail *d = wdwDetail::existing())
        d->hide();
    QStringList shown;
    for (const RecordedMessage &m : m_unexpected->messages)
        shown << m.title + QStringLiteral(": ") + m.message;
    m_unexpected.reset();
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
}

bool TestSearch::makeSqlite()
{
    return writeSqliteFile(m_file, {
        "create table srch_items (id INTEGER, name TEXT, amount NUMERIC, price MONEY, born DATE)",
        itemInserts(QStringLiteral("srch_items")),
        "create table srch_big (id INTEGER, label TEXT, amount NUMERIC)",
        QStringLiteral("insert into srch_big with recursive s(x) as (select 1 union all select x + 1 from s "
                       "where x < %1) select x, 'row ' || x, x / 4.0 from s")
            .arg(BigRows),
        "create table srch_bom (id INTEGER, name TEXT)",
        bomInserts(QStringLiteral("srch_bom")),
    });
}

wdwMain *TestSearch::chooseTable(const QString &type, const QString &base)
{
    const QString table = tableName(type, base);
    wdwMain *w = openTable(type, table, m_file, pgSchema());
    if (w && (w->TableViewName() != table || !w->cmdSearch->isEnabled() || w->popCriteriaFieldNames[0]->count() == 0)) {
        qWarning("the search form for %s did not come up", qPrintable(table));
        return nullptr;
    }
    return w;
}

wdwMain *TestSearch::itemsForm(const QString &type)
{
    wdwMain *w = chooseTable(type, QStringLiteral("srch_items"));
    if (!w)
        return nullptr;
    choose(w->popCriteriaFieldNames[0], QStringLiteral("id"));
    choose(w->popOperators[0], QStringLiteral(">"));
    w->txtValueLowerRange[0]->setText(QStringLiteral("1"));
    QTreeWidgetItem *id = rowNamed(w->lstAvailableSortFields, QStringLiteral("id"));
    if (!id)
        return nullptr;
    w->lstAvailableSortFields->clearSelection();
    id->setSelected(true);
    w->AddSortField();
    return w;
}

void TestSearch::searchShowsRows()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    wdwMain *w = itemsForm(type);
    QVERIFY(w);
    QPointer<DisplayResultsThread> before = w->DRT();
    QVERIFY(!exportEnabled());

    pressSearch(w);
    // The statement has run: the Results page shows the list while it fills.
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QVERIFY(w->DRT() && w->DRT() != before);
    QVERIFY(fillEnded(w));

    QCOMPARE(resultsModel(w)->headings(), (QStringList{"id", "name", "amount", "price", "born"}));
    QCOMPARE(resultsModel(w)->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    QCOMPARE(resultsColumn(w, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(resultsColumn(w, 1), (QStringList{"bob", "", "cy", "", "dee", "eve"}));
    QCOMPARE(resultsModel(w)->cellText(1, 4), QString());
    QCOMPARE(resultsModel(w)->cellText(0, 4), QStringLiteral("2023-02-01"));
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying 6 row(s)."));
    QVERIFY(!w->lblRecordCount->isHidden());
    QVERIFY(!w->lblInstructions[2]->isHidden());
    QVERIFY(!w->lstResults->isHidden());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QVERIFY(statusWindowHidden());
    QCOMPARE(wdwLoading::existing()->txtStatus->text(), QStringLiteral("Displaying search results."));
    QCOMPARE(w->lstResults->header()->sortIndicatorSection(), -1);
    QCOMPARE(w->lstResults->horizontalScrollBar()->value(), 0);
    QVERIFY(exportEnabled());
    QVERIFY(messages.messages.isEmpty());
    // The last column is the wide one.
    QCOMPARE(w->lstResults->header()->sectionSize(4), 2 * w->lstResults->viewport()->width());

    // A search that finds nothing: headings, no rows, a count of 0.
    w->txtValueLowerRange[0]->setText(QStringLiteral("99"));
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsModel(w)->columnCount(), 5);
    QCOMPARE(resultsModel(w)->rowCount(), 0);
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying 0 row(s)."));
    QVERIFY(statusWindowHidden());
    QVERIFY(messages.messages.isEmpty());

    // The form's own check stops a search before anything changes.
    w->txtValueLowerRange[0]->setText(QStringLiteral("one"));
    QPointer<DisplayResultsThread> last = w->DRT();
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Search"));
    QCOMPARE(w->DRT(), last.data());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QVERIFY(!w->lstResults->isHidden());

    // Choosing another table hides the results with the rest of the form.
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, tableName(type, QStringLiteral("srch_big"))));
    QVERIFY(TestSupport::waitsEnd());
    QVERIFY(w->lstResults->isHidden());
    QCOMPARE(resultsModel(w)->rowCount(), 0);
    QVERIFY(w->lblRecordCount->isHidden());
    QVERIFY(!exportEnabled());
}

void TestSearch::headerClicksSort()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    wdwMain *w = itemsForm(type);
    QVERIFY(w);
    QCOMPARE(w->ColumnType(QStringLiteral("amount")), QStringLiteral("Numeric"));
    // MySQL has no money type: its prices are plain decimals.
    QCOMPARE(w->ColumnType(QStringLiteral("price")),
             type == QLatin1String("MySQL") ? QStringLiteral("Numeric") : QStringLiteral("Currency"));
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsColumn(w, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));

    // Amounts by value: 9 before 10.5 before 100; the empty cell counts as 0
    // and equal values keep the order they had.
    clickHeader(w, 2);
    QCOMPARE(w->lstResults->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(resultsColumn(w, 0), (QStringList{"6", "7", "2", "4", "5", "3"}));
    // Names as text; the two empty names stay in the order the last sort left.
    clickHeader(w, 1);
    QCOMPARE(resultsColumn(w, 0), (QStringList{"5", "3", "2", "4", "6", "7"}));
    // Prices by amount, also where the database prints them as "$1,234.50".
    clickHeader(w, 3);
    QCOMPARE(resultsColumn(w, 0), (QStringList{"4", "6", "2", "7", "3", "5"}));
    if (type == QLatin1String("PostgreSQL"))
        QCOMPARE(resultsModel(w)->cellText(5, 3), QStringLiteral("$1,234.50"));
    // A second click turns the order round.
    clickHeader(w, 3);
    QCOMPARE(w->lstResults->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(resultsColumn(w, 0), (QStringList{"5", "3", "7", "2", "6", "4"}));
    // Row colours follow the place in the list, not the row.
    const QColor white(255, 255, 255), blue(237, 243, 254);
    QCOMPARE(resultsModel(w)->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), white);
    QCOMPARE(resultsModel(w)->index(1, 4).data(Qt::BackgroundRole).value<QBrush>().color(), blue);
    QCOMPARE(resultsModel(w)->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), white);
    QCOMPARE(resultsModel(w)->rowCount(), 6);
    // A new search comes in the database's order with no sort marker.
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsColumn(w, 0), (QStringList{"2", "3", "4", "5", "6", "7"}));
    QCOMPARE(w->lstResults->header()->sortIndicatorSection(), -1);
}

// A heading click whose sort cannot be made (here no thread is to be had,
// as under a process limit) is told as a failed fill is, with its cause; the
// rows and the heading's mark stay as they were.
void TestSearch::sortThatFailsKeepsTheList()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("srch_big"));
    QVERIFY(w);
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsModel(w)->rowCount(), m_queryLimit);
    clickHeader(w, 0);
    clickHeader(w, 0);
    QHeaderView *header = w->lstResults->header();
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const QString first = resultsModel(w)->cellText(0, 1);
    QCOMPARE(first, QStringLiteral("row %1").arg(m_queryLimit));

    MessageRecorder messages;
    BackgroundThreads::refuseStartForTests = [] { return true; };
    const auto allowStarts = qScopeGuard([] { BackgroundThreads::refuseStartForTests = nullptr; });
    clickHeader(w, 1);
    BackgroundThreads::refuseStartForTests = nullptr;
    QTRY_COMPARE(messages.messages.size(), 1);
    const QString shown = messages.messages[0].message;
    QVERIFY2(sentenceThenCause(shown, kErrorSentence, QStringLiteral("No thread could be started")), qPrintable(shown));
    QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(messages.messages[0].icon, 1);
    QCOMPARE(header->sortIndicatorSection(), 0);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(resultsModel(w)->cellText(0, 1), first);
    QCOMPARE(resultsModel(w)->rowCount(), m_queryLimit);

    // The next click sorts.
    clickHeader(w, 1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(resultsModel(w)->cellText(0, 1), QStringLiteral("row 1"));
    QCOMPARE(messages.messages.size(), 1);
}

void TestSearch::aggregatedColumnSortsByValue()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    wdwMain *w = itemsForm(type);
    QVERIFY(w);
    // Display the name and the sum of the amount, grouped by name.
    for (int r = 0; r < w->lstDisplayFields->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = w->lstDisplayFields->topLevelItem(r);
        if (item->text(0) == QLatin1String("amount"))
            item->setCheckState(2, Qt::Checked);
        else if (item->text(0) != QLatin1String("name"))
            item->setCheckState(0, Qt::Unchecked);
    }
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsModel(w)->headings(), (QStringList{"name", "sum_of_amount"}));
    QCOMPARE(w->ColumnType(QStringLiteral("sum_of_amount")), QString());

    clickHeader(w, 1);
    // One group per name, NULL apart from the empty name. By value: the
    // empty sum (eve's amount is NULL) with the zero, 9 twice, 10.5, 100;
    // as text "100" would come before "9".
    QList<double> sums;
    for (const QString &cell : resultsColumn(w, 1))
        sums << cell.toDouble();
    QCOMPARE(sums, (QList<double>{0, 0, 9, 9, 10.5, 100}));
    QStringList names = resultsColumn(w, 0);
    QCOMPARE(QSet<QString>(names.begin(), names.begin() + 2), (QSet<QString>{"dee", "eve"}));
    QCOMPARE(QSet<QString>(names.begin() + 2, names.begin() + 4), (QSet<QString>{"bob", "cy"}));
    clickHeader(w, 1);
    QCOMPARE(resultsColumn(w, 1).first().toDouble(), 100.0);
}

void TestSearch::stopKeepsExactCount()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    wdwMain *w = chooseTable(type, QStringLiteral("srch_big"));
    QVERIFY(w);
    // On a busy machine the whole table may be read before the window first
    // answers; such a run proves nothing about Stop and is tried again.
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        pressSearch(w);
        QVERIFY(w->DRT());
        QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0 || w->DRT()->isFinished(); }, 30000));
        if (w->DRT()->isFinished())
            continue;
        // The status window offers Stop while the rows come in.
        QVERIFY(statusShown());
        QVERIFY(!wdwLoading::existing()->cmdStop->isHidden());
        QCOMPARE(wdwLoading::existing()->clientHeight(), 100);
        wdwLoading::existing()->cmdStop->click();
        QVERIFY(fillEnded(w));
        stopped = w->DRT()->endReason() == DisplayResultsThread::EndReason::Stopped;
    }
    QVERIFY(stopped);

    const int rows = resultsModel(w)->rowCount();
    QVERIFY2(rows > 0 && rows < BigRows, qPrintable(QString::number(rows)));
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying %1 row(s).").arg(rows));
    QCOMPARE(resultsModel(w)->cellText(rows - 1, 0), QString::number(rows));
    QVERIFY(statusWindowHidden());
    QVERIFY(!w->lstResults->isHidden());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
    QVERIFY(messages.messages.isEmpty());
}

void TestSearch::failedStartReturnsToCriteria_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("text"); // a part of what the message says of the cause
    QTest::newRow("SQLite, table gone") << "SQLite" << "table gone" << "no such table";
    QTest::newRow("SQLite, file gone") << "SQLite" << "bad login" << "unable to open database file";
    // A process limit: the search's worker cannot start.
    QTest::newRow("SQLite, no thread to be had") << "SQLite" << "no thread" << "No thread could be started";
    QTest::newRow("PostgreSQL, table gone") << "PostgreSQL" << "table gone" << "does not exist";
    QTest::newRow("PostgreSQL, login refused") << "PostgreSQL" << "bad login" << "password authentication failed";
    QTest::newRow("MySQL, table gone") << "MySQL" << "table gone" << "doesn't exist";
    QTest::newRow("MySQL, login refused") << "MySQL" << "bad login" << "Access denied";
}

void TestSearch::failedStartReturnsToCriteria()
{
    QFETCH(QString, type);
    QFETCH(QString, cause);
    QFETCH(QString, text);
    REQUIRE_DATABASE(type);
    const bool badLogin = cause == QLatin1String("bad login");
    MessageRecorder messages;

    // A table that goes away behind the form's back after a first search worked.
    const QString gone = type == QLatin1String("PostgreSQL") ? pgSchema() + QStringLiteral(".srch_gone")
                                                             : tableName(type, QStringLiteral("srch_gone"));
    auto onDatabase = [&](const QString &sql) { return runOn(type, m_file, {sql}); };
    QVERIFY(onDatabase(QStringLiteral("drop table if exists %1").arg(gone)));
    QVERIFY(onDatabase(QStringLiteral("create table %1 (id integer)").arg(gone)));
    wdwMain *w = chooseTable(type, QStringLiteral("srch_gone"));
    QVERIFY(w);
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QVERIFY(!w->lstResults->isHidden());
    QPointer<DisplayResultsThread> last = w->DRT();

    QTemporaryDir elsewhere;
    if (cause == QLatin1String("no thread"))
        BackgroundThreads::refuseStartForTests = [] { return true; };
    const auto allowStarts = qScopeGuard([] { BackgroundThreads::refuseStartForTests = nullptr; });
    if (cause == QLatin1String("table gone"))
        QVERIFY(onDatabase(QStringLiteral("drop table %1").arg(gone)));
    else if (badLogin && isSqlite(type))
        changeConnection(w, [&](ConnectionDetails &c) {
            c.databaseFile = elsewhere.filePath(QStringLiteral("missing.sqlite"));
        });
    else if (badLogin)
        changeConnection(w, [](ConnectionDetails &c) { c.password += QStringLiteral("x"); });
    QVERIFY(messages.messages.isEmpty());
    pressSearch(w);
    // The start is told once the connection or the statement has failed.
    QVERIFY(TestSupport::waitsEnd());
    BackgroundThreads::refuseStartForTests = nullptr;

    QCOMPARE(messages.messages.size(), 1);
    QVERIFY2(sentenceThenCause(messages.messages[0].message, kErrorSentence, text),
             qPrintable(messages.messages[0].message));
    QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
    QCOMPARE(messages.messages[0].icon, 1);
    QCOMPARE(messages.messages[0].parent, w);
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QVERIFY(w->lstResults->isHidden());
    QCOMPARE(resultsModel(w)->rowCount(), 0);
    // The columns of the search before stay until a search starts.
    QCOMPARE(resultsModel(w)->columnCount(), 1);
    QVERIFY(last);
    QCOMPARE(w->DRT(), last.data());
    QVERIFY(statusWindowHidden());
    QVERIFY(!exportEnabled());
}

void TestSearch::failureDuringFillKeepsRows()
{
    MessageRecorder messages;
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("srch_items"));
    QVERIFY(w);
    // abs() of the smallest integer overflows after 50 rows.
    const QString sql = QStringLiteral("with recursive s(x) as (select 1 union all select x + 1 from s where x < 100000) "
                                       "select case when x > 50 then abs(-9223372036854775807 - 1) else x end from s");
    QCOMPARE(w->ShowResults(sql, w->connectionDetails()), 0);
    QVERIFY(fillEnded(w));
    QTRY_COMPARE(messages.messages.size(), 1);
    QVERIFY2(sentenceThenCause(messages.messages[0].message, kErrorSentence, QStringLiteral("integer overflow")),
             qPrintable(messages.messages[0].message));
    QCOMPARE(messages.messages[0].title, QStringLiteral("Error"));
    const int rows = resultsModel(w)->rowCount();
    QVERIFY(rows > 0 && rows <= 50);
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying %1 row(s); the rest could not be read.").arg(rows));
    QVERIFY(statusWindowHidden());
    QVERIFY(!w->lstResults->isHidden());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageResults));
}

void TestSearch::rowCapHolds()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    // The real cap on PostgreSQL; a lower one elsewhere keeps the test quick.
    const bool real = type == QLatin1String("PostgreSQL");
    const int cap = real ? 200000 : 1000;
    App::instance()->QueryLimit = cap;
    wdwMain *w = chooseTable(type, QStringLiteral("srch_big"));
    QVERIFY(w);
    QTreeWidgetItem *id = rowNamed(w->lstAvailableSortFields, QStringLiteral("id"));
    QVERIFY(id);
    id->setSelected(true);
    w->AddSortField();
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsModel(w)->rowCount(), cap);
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying %1 row(s).").arg(cap));
    QCOMPARE(resultsModel(w)->cellText(cap - 1, 0), QString::number(cap));
    QCOMPARE(w->DRT()->endReason(), DisplayResultsThread::EndReason::Completed);
    QVERIFY(statusWindowHidden());
    if (real) {
        // Sorting the full list by a number and by a text through the headings.
        clickHeader(w, 2);
        QCOMPARE(resultsModel(w)->cellText(0, 0), QStringLiteral("1"));
        clickHeader(w, 2);
        QCOMPARE(resultsModel(w)->cellText(0, 0), QString::number(cap));
        clickHeader(w, 1);
        QCOMPARE(resultsModel(w)->cellText(0, 1), QStringLiteral("row 1"));
        QCOMPARE(resultsModel(w)->rowCount(), cap);
    }
}

void TestSearch::newSearchStopsTheLastOne()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("srch_items"));
    QVERIFY(w);
    // Started from code: while a fill runs, the status window keeps the user
    // from starting another.
    QCOMPARE(showOnWindow(w, kEndless), 0);
    QPointer<DisplayResultsThread> older = w->DRT();
    QVERIFY(older);
    QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 30000));
    QVERIFY(statusShown());

    QCOMPARE(showOnWindow(w, QStringLiteral("select name from srch_items where id = 4")), 0);
    // Stopped and waited for at once, released once the new search has started.
    QVERIFY(older->isFinished());
    QTRY_VERIFY(!older);
    QVERIFY(fillEnded(w));
    // Both workers are gone; whatever they posted has been handled once the
    // queue is empty, and none of the older search's rows came in.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(resultsModel(w)->headings(), QStringList{"name"});
    QCOMPARE(resultsColumn(w, 0), QStringList{"cy"});
    QCOMPARE(w->lblRecordCount->text(), QStringLiteral("Displaying 1 row(s)."));
    QVERIFY(statusWindowHidden());
}

void TestSearch::clearingAndClosingStopTheFill()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("srch_items"));
    QVERIFY(w);
    QCOMPARE(showOnWindow(w, kEndless), 0);
    QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 30000));
    // Export reads what the fill is still filling: not while it runs.
    QVERIFY(!exportEnabled());

    // The form is hidden (another table chosen): the list goes with its rows.
    w->ClearResults();
    QVERIFY(w->DRT()->isFinished());
    QVERIFY(w->lstResults->isHidden());
    QCOMPARE(resultsModel(w)->rowCount(), 0);
    QVERIFY(statusWindowHidden());
    QVERIFY(!exportEnabled());
    // The worker is gone (the fill finished); what it posted comes in now, if ever.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(resultsModel(w)->rowCount(), 0);

    // Closing the window during a fill stops the worker and lets it go.
    QCOMPARE(showOnWindow(w, kEndless), 0);
    QPointer<DisplayResultsThread> fill = w->DRT();
    QVERIFY(QTest::qWaitFor([w] { return resultsModel(w)->rowCount() > 0; }, 30000));
    QVERIFY(fill->isRunning());
    w->close();
    QVERIFY(!fill);
    QVERIFY(!w->DRT());
    QVERIFY(statusWindowHidden());
}

void TestSearch::doubleClickShowsCell()
{
    wdwMain *w = itemsForm(QStringLiteral("SQLite"));
    QVERIFY(w);
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // Another row selected first: the cell under the pointer counts.
    w->lstResults->setCurrentIndex(resultsModel(w)->index(0, 0));
    doubleClickCell(w, 2, 1);
    wdwDetail *detail = wdwDetail::existing();
    QVERIFY(detail);
    QVERIFY(!detail->isHidden());
    QCOMPARE(detail->windowTitle(), QStringLiteral("name"));
    QCOMPARE(detail->txtValue->toPlainText(), QStringLiteral("cy"));
    detail->cmdDone->click();
    QVERIFY(detail->isHidden());

    // An empty cell under another heading.
    doubleClickCell(w, 1, 4);
    QVERIFY(!detail->isHidden());
    QCOMPARE(detail->windowTitle(), QStringLiteral("born"));
    QCOMPARE(detail->txtValue->toPlainText(), QString());
    detail->cmdDone->click();

    // Below the last row there is no cell: nothing opens.
    const QPoint below(10, w->lstResults->visualRect(resultsModel(w)->index(5, 0)).bottom() + 30);
    QTest::mouseClick(w->lstResults->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(w->lstResults->viewport(), Qt::LeftButton, {}, below);
    QVERIFY(detail->isHidden());
    w->lstResults_DoubleClick();
    QVERIFY(detail->isHidden());
}

void TestSearch::cellTextIsTheDatabasesText()
{
    QFETCH(QString, type);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseTable(type, QStringLiteral("srch_bom"));
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], QStringLiteral("id"));
    choose(w->popOperators[0], QStringLiteral(">"));
    w->txtValueLowerRange[0]->setText(QStringLiteral("0"));
    QTreeWidgetItem *id = rowNamed(w->lstAvailableSortFields, QStringLiteral("id"));
    QVERIFY(id);
    id->setSelected(true);
    w->AddSortField();
    pressSearch(w);
    QVERIFY(fillEnded(w));
    // QString compares code unit by code unit: a lost U+FEFF shows.
    QCOMPARE(resultsColumn(w, 1), kBomNames);

    // The detail window.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    doubleClickCell(w, 0, 1);
    QVERIFY(wdwDetail::existing());
    QCOMPARE(wdwDetail::existing()->txtValue->toPlainText(), kBomNames[0]);
    wdwDetail::existing()->cmdDone->click();

    // An export, read back without taking anything for a byte-order mark.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bom.txt"));
    QCOMPARE(TabDelimitedWriter(true).write(file, resultsModel(w)).code, ResultOk);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringDecoder exact(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QStringList expected{QStringLiteral("id\tname")};
    for (int i = 0; i < kBomNames.size(); ++i)
        expected << QString::number(i + 1) + QLatin1Char('\t') + kBomNames[i];
    QCOMPARE(QString(exact(f.readAll())), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // The values picker lists the same texts, and a picked one finds its row.
    choose(w->popCriteriaFieldNames[1], QStringLiteral("name"));
    choose(w->popOperators[1], QStringLiteral("is"));
    w->txtValueLowerRange[1]->clear();
    w->ShowValuesCalendarFieldIndex = 1;
    wdwShowValues *sv = wdwShowValues::instance(w->showValuesSource());
    QVERIFY(TestSupport::waitsEnd());
    sv->show();
    QStringList listed;
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
        listed << sv->lstValues->valueAt(r);
    QStringList sorted = kBomNames;
    listed.sort();
    sorted.sort();
    QCOMPARE(listed, sorted);
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
        sv->lstValues->topLevelItem(r)->setSelected(sv->lstValues->valueAt(r) == kBomNames[0]);
    sv->cmdUseSelectedValues->click();
    QCOMPARE(w->txtValueLowerRange[1]->text(), kBomNames[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QCOMPARE(resultsColumn(w, 0), QStringList{"1"});
}

void TestSearch::everyHeadingShowsOverItsColumn()
{
    wdwMain *w = itemsForm(QStringLiteral("SQLite"));
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    pressSearch(w);
    QVERIFY(fillEnded(w));
    QHeaderView *header = w->lstResults->header();
    QCOMPARE(header->count(), 5);
    // The last column runs on past the list's right edge.
    QVERIFY(header->sectionViewportPosition(4) + header->sectionSize(4) > header->viewport()->width());
    for (int c = 0; c < header->count(); ++c)
        QVERIFY2(headingInk(header, c) > 5, qPrintable(resultsModel(w)->heading(c)));
    w->hide();
}

void TestSearch::listAfterAFill()
{
    ResultsModel model;
    ResultsView view;
    ResultsList::configureView(&view);
    view.setModel(&model);
    view.resize(600, 300);
    view.show();
    DisplayResultsThread fill(targetFor(QStringLiteral("SQLite"), m_file),
                              QStringLiteral("select id, name from srch_items order by id"), &model);
    // A mark left from an earlier sort goes when the fill ends.
    view.sortByColumn(1, Qt::AscendingOrder);
    fill.Run();
    QVERIFY(TestSupport::waitOpened(fill));
    QVERIFY(QTest::qWaitFor([&fill] { return fill.isFinished(); }, 60000));
    ResultsList::finishFill(&view);
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(view.header()->sortIndicatorSection(), -1);

    // A heading click sorts through the model.
    view.sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(model.cellText(0, 0), QStringLiteral("7"));
}

void TestSearch::columnWidths_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("widths");
    QTest::newRow("1") << 1 << QStringList{"200%"};
    QTest::newRow("2") << 2 << QStringList{"51%", "200%"};
    QTest::newRow("3") << 3 << QStringList{"34%", "34%", "200%"};
    QTest::newRow("4") << 4 << QStringList{"26%", "26%", "26%", "200%"};
    QTest::newRow("5") << 5 << QStringList{"21%", "21%", "21%", "21%", "200%"};
    QTest::newRow("7") << 7 << QStringList{"20%", "20%", "20%", "20%", "20%", "20%", "200%"};
}

void TestSearch::columnWidths()
{
    QFETCH(int, columns);
    QFETCH(QStringList, widths);
    QCOMPARE(ResultsList::columnWidthExpressions(columns), widths);

    ResultsModel model;
    QStringList headings;
    for (int i = 0; i < columns; ++i)
        headings << QStringLiteral("c%1").arg(i);
    fillModel(model, headings, {});
    ResultsView view;
    ResultsList::configureView(&view);
    view.setModel(&model);
    view.resize(600, 300);
    // Widths are set while the list is still hidden, as a search does.
    ResultsList::applyColumnWidths(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const int width = view.viewport()->width();
    for (int i = 0; i < columns; ++i)
        QCOMPARE(view.header()->sectionSize(i), width * QStringView(widths.at(i)).chopped(1).toInt() / 100);
}

void TestSearch::copyTakesTheWholeCell()
{
    ResultsModel model;
    const QString lines = QStringLiteral("first line\nsecond line");
    const QString longText = QString(3000, QLatin1Char('y'));
    fillModel(model, {"note"}, {{lines}, {longText}});
    ResultsView view;
    ResultsList::configureView(&view);
    view.setModel(&model);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The list shows less than the cells hold; a copy takes all of it.
    QVERIFY(model.index(0, 0).data().toString() != lines);
    for (const auto &[row, text] : {std::pair{0, lines}, std::pair{1, longText}}) {
        view.setCurrentIndex(model.index(row, 0));
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }
}

void TestSearch::detailShowsCell()
{
    ResultsModel model;
    fillModel(model, {"id", "note"}, {{"1", "first"}, {"2", ""}, {"3", QString(2000, QLatin1Char('x'))}});
    QVERIFY(!ResultsList::showCellDetail(QModelIndex(), wdwMain::existing()));

    QVERIFY(ResultsList::showCellDetail(model.index(2, 1), wdwMain::existing()));
    wdwDetail *detail = wdwDetail::instance(wdwMain::existing());
    QVERIFY(!detail->isHidden());
    QCOMPARE(detail->windowTitle(), QStringLiteral("note"));
    QCOMPARE(detail->txtValue->toPlainText(), QString(2000, QLatin1Char('x')));
    QVERIFY(detail->txtValue->isReadOnly());
    QCOMPARE(dialogContent(detail)->size(), QSize(360, 270));

    // Return presses nothing; Escape presses Done, which only hides.
    QTest::keyClick(detail->txtValue, Qt::Key_Return);
    QVERIFY(!detail->isHidden());
    QTest::keyClick(detail->txtValue, Qt::Key_Escape);
    QVERIFY(detail->isHidden());
    QCOMPARE(wdwDetail::existing(), detail);

    // The next cell replaces title and text; an empty cell shows an empty text.
    QVERIFY(ResultsList::showCellDetail(model.index(1, 0), wdwMain::existing()));
    QCOMPARE(detail->windowTitle(), QStringLiteral("id"));
    QCOMPARE(detail->txtValue->toPlainText(), QStringLiteral("2"));
    QVERIFY(ResultsList::showCellDetail(model.index(1, 1), wdwMain::existing()));
    QCOMPARE(detail->txtValue->toPlainText(), QString());
    detail->cmdDone->click();
    QVERIFY(detail->isHidden());
}

MAINWINDOW_TEST_MAIN(TestSearch)
#include "tst_search.moc"
