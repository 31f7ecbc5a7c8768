// The search form on the real main window: choosing a table fills the
// criteria rows, the display list and the sort lists; the rows' value
// controls follow their field and operator; the lists are edited as the user
// edits them; the form is read back, checked and turned into SQL.
// Tables and schemas of this program start with "sfw_".
#include "mainwindow/MainWindowTestSupport.h"

#include "core/querybuilder/SqlDialect.h"
#include "core/results/DisplayResultsThread.h"
#include "datefield/DateFieldZRN.h"
#include "datefield/wdwCalendar.h"
#include "mainwindow/wdwLoading.h"
#include "ui/UpDownArrows.h"
#include "results/ShowValuesList.h"
#include "results/wdwDetail.h"
#include "results/wdwShowValues.h"
#include "core/searchform/DisplaySortLists.h"
#include "testsupport/TestSupport.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

// The server tables of this run: PostgreSQL's in a schema of its own, MySQL's
// under a name of its own.
const QString kPgSchema = uniqueName(QStringLiteral("sfw_schema"));
const QString kMyWide = uniqueName(QStringLiteral("sfw_wide"));
const QString kSetUpFailed = QStringLiteral("An error occurred trying to set up search form.");
const QString kShowValuesHelp =
    QStringLiteral("Click to see all distinct values in this field. Note: This may take time if table has too many records.");
const QDate kToday(2024, 5, 17);

// "name:tag|name:tag|..." of a criteria row's field list.
QString fieldEntries(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i) + QLatin1Char(':') + QString::number(list->itemData(i).toInt());
    return out.join(QLatin1Char('|'));
}

// The rows of an operator list, "-" for a separator (a real divider row).
QStringList operatorRows(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const bool divider = list->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
        out << (divider ? QStringLiteral("-") : list->itemText(i));
    }
    return out;
}

// "text/tag" rows of a value list; a row without a tag shows "text/-".
QStringList valueRows(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        const QVariant tag = list->itemData(i);
        out << list->itemText(i) + QLatin1Char('/') + (tag.isValid() ? tag.toString() : QStringLiteral("-"));
    }
    return out;
}

// The value controls of a row that are shown, in the order the row hides
// them, with place and width; the button with its caption.
QString shownValueControls(wdwMain *w, int r)
{
    const std::pair<const char *, QWidget *> controls[] = {
        {"txtValueLowerRange", w->txtValueLowerRange[r]}, {"dtcValueLowerRange", w->dtcValueLowerRange[r]},
        {"udaLowerRange", w->udaLowerRange[r]},           {"lblAnd", w->lblAnd[r]},
        {"txtValueUpperRange", w->txtValueUpperRange[r]}, {"dtcValueUpperRange", w->dtcValueUpperRange[r]},
        {"udaUpperRange", w->udaUpperRange[r]},           {"popValues", w->popValues[r]},
        {"cmdShowValuesCalendar", w->cmdShowValuesCalendar[r]}};
    QStringList out;
    for (const auto &[name, c] : controls) {
        if (c->isHidden())
            continue;
        QString s = QString::fromLatin1(name) + QStringLiteral("@%1/%2").arg(c->x()).arg(c->width());
        if (c == w->cmdShowValuesCalendar[r])
            s += QLatin1Char(':') + w->cmdShowValuesCalendar[r]->text();
        out << s;
    }
    return out.join(QLatin1Char(' '));
}

QStringList sortRows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + QLatin1Char('/') + list->topLevelItem(i)->text(1);
    return out;
}

// "name:ticked" of the display list plus the aggregate boxes the row has,
// e.g. "price:1:Currency[0000]"; "[]" for a row without boxes.
QStringList displayRows(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        QString s = item->text(0) + (item->checkState(0) == Qt::Checked ? ":1:" : ":0:") + item->text(1) + "[";
        for (int c = 2; c <= 5; ++c)
            if (item->data(c, Qt::CheckStateRole).isValid())
                s += item->checkState(c) == Qt::Checked ? "1" : "0";
        out << s + "]";
    }
    return out;
}

// Every field is in exactly one of the two sort lists.
bool sortListsConsistent(const QTreeWidget *available, const QTreeWidget *sorted, QStringList all)
{
    QStringList seen = rows(available) + rows(sorted);
    seen.sort();
    all.sort();
    return seen == all;
}

void selectRow(QTreeWidget *list, int row)
{
    list->clearSelection();
    if (row >= 0)
        list->topLevelItem(row)->setSelected(true);
}

// The press, release and double-click of a real double-click on a row.
void doubleClickRow(QTreeWidget *list, QTreeWidgetItem *item)
{
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A row of a list dropped at a point of its viewport, as a drag within the
// list ends. The drop goes straight to the list's drop handling: without a
// running drag, the application would hand a drop to no widget.
void dropRow(QTreeWidget *list, int row, const QPoint &at)
{
    selectRow(list, row);
    QObject *handler = list->findChild<QObject *>(QStringLiteral("rowDragReorder"));
    QVERIFY(handler);
    QMimeData *data = list->model()->mimeData({list->model()->index(row, 0)});
    QDropEvent drop(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QVERIFY(handler->eventFilter(list->viewport(), &drop));
    QVERIFY(drop.isAccepted());
    delete data;
}

void chooseOperator(wdwMain *w, int r, const QString &op)
{
    const int i = w->popOperators[r]->findText(op);
    QVERIFY2(i >= 0, qPrintable(op));
    w->popOperators[r]->setCurrentIndex(i);
}

void chooseField(wdwMain *w, int r, const QString &field)
{
    const int i = w->popCriteriaFieldNames[r]->findText(field);
    QVERIFY2(i >= 0, qPrintable(field));
    w->popCriteriaFieldNames[r]->setCurrentIndex(i);
}

SimpleDate simple(const QDate &d)
{
    return SimpleDate{d.year(), d.month(), d.day()};
}

// Everything a shown criteria row holds and shows, as one line per row.
QStringList criteriaRows(wdwMain *w)
{
    const FormState s = w->CurrentFormState();
    QStringList out;
    for (const CriteriaRowState &r : s.rows) {
        if (!r.visible)
            continue;
        const auto date = [](const SimpleDate &d) { return QDate(d.year, d.month, d.day).toString(Qt::ISODate); };
        out << QStringList{r.field, r.op, r.lowerText, r.upperText, date(r.lowerDate), date(r.upperDate),
                           r.valueText, r.valueTag, valueRows(w->popValues[r.index]).join(QLatin1Char(',')),
                           shownValueControls(w, r.index)}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Presses Search and answers the number of rows listed once the fill ends; -1 when it does not end.
int searchRowCount(wdwMain *w)
{
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    if (!QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 60000))
        return -1;
    return w->lstResults->model() ? w->lstResults->model()->rowCount() : -1;
}

} // namespace

class TestSearchformWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void choosingTableFillsForm_data();
    void choosingTableFillsForm();
    void secondTableReplacesFirst();
    void missingTableNamesTheCause();
    void operatorLists_data();
    void operatorLists();
    void valueControls_data();
    void valueControls();
    void fieldChangeStartsRowAfresh();
    void hiddenValueListNeverCounts();
    void dateArrowsStepTheirField();
    void rowButtons();
    void pressOnListsFocusesValueField();
    void resetForm();
    void resetFormSearchesEveryRow_data();
    void resetFormSearchesEveryRow();
    void displayBoxes();
    void sortLists();
    void dragReorderKeepsRowsAndColours();
    void formStateAndQueries();
    void validationMessagesInOrder();
    void estimateExplainAndShowValuesCheckNumbers();

private:
    wdwMain *chooseTable(const QString &type, const QString &table);
    bool makeSqlite();

    QTemporaryDir m_dir;
    QString m_file;
    bool m_pg = false;
    bool m_my = false;
};

void TestSearchformWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("sfw.sqlite"));
    QVERIFY(makeSqlite());
    if (serverConfigured(QStringLiteral("PostgreSQL"))) {
        DatabaseConnection pg;
        QVERIFY(openServer(pg, QStringLiteral("PostgreSQL")));
        QVERIFY(m_pg = execAll(pg, {
            "create schema " + kPgSchema,
            "create table " + kPgSchema + ".sfw_wide (w01 integer, w02 varchar(10), w03 date, w04 boolean, w05 text, "
            "w06 money, w07 bytea, w08 numeric, w09 char(2), w10 timestamp with time zone, w11 bigint, w12 real, "
            "w13 character varying, w14 double precision, w15 smallint)",
        }));
    }
    if (serverConfigured(QStringLiteral("MySQL"))) {
        DatabaseConnection my;
        QVERIFY(openServer(my, QStringLiteral("MySQL")));
        QVERIFY(m_my = execAll(my, {
            "create table " + kMyWide + " (w01 int, w02 varchar(10), w03 date, w04 tinyint(1), w05 text, "
            "w06 decimal(10,2), w07 blob, w08 datetime, w09 char(2), w10 enum('a','b'), w11 bigint, w12 float, "
            "w13 set('x'), w14 double, w15 timestamp null)",
        }));
    }
}

void TestSearchformWindow::cleanupTestCase()
{
    DatabaseConnection pg, my;
    if (m_pg && openServer(pg, QStringLiteral("PostgreSQL")))
        execAll(pg, {"drop schema if exists " + kPgSchema + " cascade"});
    if (m_my && openServer(my, QStringLiteral("MySQL")))
        execAll(my, {"drop table if exists " + kMyWide});
}

void TestSearchformWindow::init()
{
    Seams::today = [] { return kToday; };
}

bool TestSearchformWindow::makeSqlite()
{
    return writeSqliteFile(m_file, {
        "create table sfw_few (c_byte TINYINT, id INTEGER, name VARCHAR(40), born DATE, active BOOLEAN, "
        "notes CLOB, pic BLOB, price MONEY)",
        "insert into sfw_few values (7, 1, 'Ann', '2024-02-29', 1, 'x', null, 5.5)",
        "insert into sfw_few values (8, 2, 'Bob', '2023-01-01', 0, '', null, 10)",
        "insert into sfw_few values (9, 3, 'O''Hara', '2024-03-01', 1, null, null, 20)",
        "create table sfw_wide (w01 INTEGER, w02 TEXT, w03 DATE, w04 BOOLEAN, w05 CLOB, w06 MONEY, "
        "w07 BLOB, w08 REAL, w09 CHAR(2), w10 DATETIME, w11 BIGINT, w12 DOUBLE, w13 STRING, "
        "w14 DECIMAL(8,2), w15 SMALLINT, w16 TIME)",
        "create table sfw_nothing (pic BLOB, t TIME)",
        // Criteria row 1 starts on port in the one and on the Boolean ok in the other.
        "create table sfw_ports (host VARCHAR(20), port INTEGER)",
        "insert into sfw_ports values ('a', 22), ('b', 80), ('c', 22)",
        "create table sfw_flags (name VARCHAR(20), ok BOOLEAN)",
    });
}

// A fresh main window connected as a hand-over leaves it, with the table
// chosen in the table list; nullptr (and the test failed) when it is not listed.
wdwMain *TestSearchformWindow::chooseTable(const QString &type, const QString &table)
{
    const bool mine = type == QLatin1String("MySQL") && table == QLatin1String("sfw_wide");
    return openTable(type, mine ? kMyWide : table, m_file, kPgSchema);
}

void TestSearchformWindow::choosingTableFillsForm_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    // name:tag:type name of every searchable column, in column order.
    QTest::addColumn<QString>("columns");

    QTest::newRow("SQLite, one column of each kind") << "SQLite" << "sfw_few"
        << "c_byte:1:Byte|id:3:Numeric|name:5:Text|born:8:Date/Time|active:12:Boolean|notes:15:Long Text|"
           "price:11:Currency";
    QTest::newRow("SQLite, fifteen searchable columns") << "SQLite" << "sfw_wide"
        << "w01:3:Numeric|w02:5:Text|w03:8:Date/Time|w04:12:Boolean|w05:15:Long Text|w06:11:Currency|"
           "w08:6:Numeric|w09:4:Text|w10:10:Date/Time|w11:19:Numeric|w12:7:Numeric|w13:18:Text|w14:13:Numeric|"
           "w15:2:Numeric";
    QTest::newRow("SQLite, nothing searchable") << "SQLite" << "sfw_nothing" << "";
    QTest::newRow("PostgreSQL, fourteen searchable columns") << "PostgreSQL" << "sfw_wide"
        << "w01:2:Numeric|w02:4:Text|w03:8:Date/Time|w04:12:Boolean|w05:15:Long Text|w06:11:Currency|"
           "w08:2:Numeric|w09:4:Text|w10:8:Date/Time|w11:2:Numeric|w12:2:Numeric|w13:4:Text|w14:2:Numeric|"
           "w15:2:Numeric";
    QTest::newRow("MySQL, fourteen searchable columns") << "MySQL" << "sfw_wide"
        << "w01:2:Numeric|w02:4:Text|w03:8:Date/Time|w04:2:Numeric|w05:15:Long Text|w06:2:Numeric|"
           "w08:8:Date/Time|w09:4:Text|w10:4:Text|w11:2:Numeric|w12:2:Numeric|w13:4:Text|w14:2:Numeric|"
           "w15:8:Date/Time";
}

void TestSearchformWindow::choosingTableFillsForm()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, columns);
    REQUIRE_DATABASE(type);

    MessageRecorder messages;
    wdwMain *w = chooseTable(type, table);
    QVERIFY(w);
    QCOMPARE(messages.messages.size(), 0);
    QVERIFY(statusWindowHidden());

    QStringList names, entries, typeNames;
    QList<int> tags;
    for (const QString &c : columns.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList p = c.split(QLatin1Char(':'));
        names << p[0];
        tags << p[1].toInt();
        entries << p[0] + QLatin1Char(':') + p[1];
        typeNames << p[2];
    }
    const int shown = std::min<int>(12, names.size());

    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    for (int r = 0; r < wdwMain::CriteriaRowCount; ++r) {
        const QByteArray at = "row " + QByteArray::number(r);
        QCOMPARE(w->popCriteriaFieldNames[r]->isHidden(), r >= shown);
        QCOMPARE(w->popOperators[r]->isHidden(), r >= shown);
        if (r >= shown) {
            QVERIFY2(w->popCriteriaFieldNames[r]->count() == 0, at);
            QVERIFY2(shownValueControls(w, r).isEmpty(), at);
            continue;
        }
        // Every shown row lists every field, with its tag, and starts on its own.
        QCOMPARE(fieldEntries(w->popCriteriaFieldNames[r]), entries.join(QLatin1Char('|')));
        QCOMPARE(w->popCriteriaFieldNames[r]->currentIndex(), r);
        const int tag = tags[r];
        const QString first = tag == 8 || tag == 10 ? "is any date" : tag == 15 ? "contains" : "is";
        QCOMPARE(w->popOperators[r]->currentText(), first);
        QCOMPARE(operatorRows(w->popOperators[r]).size(),
                 tag == 8 || tag == 10 ? 15 : tag == 12 ? 1 : tag == 15 ? 6 : tag == 4 || tag == 5 || tag == 18 ? 8 : 10);
        // The one value control of the starting operator.
        QString expected;
        if (tag == 12)
            expected = "popValues@585/280";
        else if (tag != 8 && tag != 10)
            expected = tag == 15 ? "txtValueLowerRange@585/280" : "txtValueLowerRange@585/280 cmdShowValuesCalendar@875/90:Show Values";
        QVERIFY2(shownValueControls(w, r) == expected, qPrintable(at + ": " + shownValueControls(w, r)));
        if (tag == 8 || tag == 10)
            QCOMPARE(valueRows(w->popValues[r]), QStringList({"/-", "this week/this week", "this month/this month",
                                                              "this quarter/this quarter", "this year/this year"}));
        if (tag == 12)
            QCOMPARE(valueRows(w->popValues[r]), QStringList({"/-", "True/1", "False/0"}));
        if (tag == 8 || tag == 10 || tag == 12)
            QCOMPARE(w->popValues[r]->currentIndex(), 0);
        QCOMPARE(w->txtValueLowerRange[r]->text(), QString());
    }
    for (QRadioButton *option : w->rdoMatch) {
        QVERIFY(!option->isHidden());
        QCOMPARE(option->y(), 33 * shown + 74);
    }
    QVERIFY(w->rdoMatch[0]->isChecked());

    // The display list: every field ticked, with its type name; Sum, Avg,
    // Min and Max (unticked) only on numeric and currency fields.
    QStringList expectedDisplay;
    for (int i = 0; i < names.size(); ++i) {
        const bool boxes = typeNames[i] == "Numeric" || typeNames[i] == "Currency";
        expectedDisplay << names[i] + ":1:" + typeNames[i] + (boxes ? "[0000]" : "[]");
    }
    QCOMPARE(displayRows(w->lstDisplayFields), expectedDisplay);
    for (int i = 0; i < names.size(); ++i) {
        const QTreeWidgetItem *item = w->lstDisplayFields->topLevelItem(i);
        if (typeNames[i] == "Numeric" || typeNames[i] == "Currency")
            QCOMPARE(QStringList({item->text(2), item->text(3), item->text(4), item->text(5)}),
                     QStringList({"Sum", "Avg", "Min", "Max"}));
        QCOMPARE(w->ColumnType(names[i]), typeNames[i]);
    }
    QCOMPARE(rows(w->lstAvailableSortFields), names);
    QCOMPARE(w->lstSortFields->topLevelItemCount(), 0);

    // The rest of the form, on every page, and Search.
    for (QWidget *c : std::initializer_list<QWidget *>{
             w->lblInstructions[0], w->cmdResetCriteria, w->lblAvailableSortFields, w->lblSortFields,
             w->lblSortDirection, w->lstAvailableSortFields, w->cmdAddSortField, w->cmdRemoveSortField,
             w->lstSortFields, w->lblInstructions[1], w->cmdChangeSortDirection, w->lblDisplayFields,
             w->lblDataType, w->lstDisplayFields, w->cmdCheckAllDisplayFields, w->cmdUncheckAllDisplayFields})
        QVERIFY2(!c->isHidden(), qPrintable(c->objectName()));
    QVERIFY(w->lblInstructions[2]->isHidden());
    QVERIFY(w->cmdSearch->isEnabled());
    QCOMPARE(w->lstDisplayFields->columnWidth(2), 0);
}

void TestSearchformWindow::secondTableReplacesFirst()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_wide"));
    QVERIFY(w);
    // Leave traces of work on the first table.
    w->txtValueLowerRange[3]->setText(QStringLiteral("left over"));
    selectRow(w->lstAvailableSortFields, 0);
    w->AddSortField();
    w->rdoMatch[1]->setChecked(true);
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);

    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("sfw_few")));
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QCOMPARE(w->lstSortFields->topLevelItemCount(), 0);
    QCOMPARE(w->lstAvailableSortFields->topLevelItemCount(), 7);
    QCOMPARE(w->lstDisplayFields->topLevelItemCount(), 7);
    QVERIFY(w->rdoMatch[0]->isChecked());
    QCOMPARE(w->popCriteriaFieldNames[3]->count(), 7);
    QCOMPARE(w->txtValueLowerRange[3]->text(), QString());
    // Rows of the wider table beyond this one's fields are hidden and empty.
    QVERIFY(w->popCriteriaFieldNames[7]->isHidden());
    QCOMPARE(w->popCriteriaFieldNames[7]->count(), 0);
    QCOMPARE(w->ColumnType(QStringLiteral("w01")), QString());
}

void TestSearchformWindow::missingTableNamesTheCause()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    // The table is gone by the time it is chosen: listed under a name the file does not hold.
    auto *ghost = new QTreeWidgetItem(w->lstTableViewNames, QStringList{QStringLiteral("sfw_gone")});
    MessageRecorder messages;
    w->lstTableViewNames->setCurrentItem(ghost);
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.first().message, kSetUpFailed + QStringLiteral("\nThere is no table or view named sfw_gone."));
    QCOMPARE(messages.messages.first().title, QStringLiteral("Error"));
    QVERIFY(statusWindowHidden());
    QVERIFY(w->popCriteriaFieldNames[0]->isHidden());
    QCOMPARE(w->popCriteriaFieldNames[0]->count(), 0);
    QCOMPARE(w->lstDisplayFields->topLevelItemCount(), 0);
    QCOMPARE(w->lstAvailableSortFields->topLevelItemCount(), 0);
    QVERIFY(!w->cmdSearch->isEnabled());

    // Wrong credentials on a server: the same sentence with the server's
    // refusal below it; the form stays empty.
    if (!serverConfigured(QStringLiteral("PostgreSQL")))
        return;
    w = chooseTable(QStringLiteral("PostgreSQL"), QStringLiteral("sfw_wide"));
    QVERIFY(w);
    changeConnection(w, [](ConnectionDetails &c) { c.password = QStringLiteral("not the password"); });
    messages.clear();
    w->lstTableViewNames->clearSelection();
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("sfw_wide")));
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    const QString shown = messages.messages.first().message;
    QVERIFY2(sentenceThenCause(shown, kSetUpFailed, QStringLiteral("password authentication failed")),
             qPrintable(shown));
    QCOMPARE(w->popCriteriaFieldNames[0]->count(), 0);
    QCOMPARE(w->lstDisplayFields->topLevelItemCount(), 0);
}

void TestSearchformWindow::operatorLists_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("operators");
    const QStringList numeric{"is", "is not", ">", ">=", "<", "<=", "is between", "-", "is empty", "is not empty"};
    QTest::newRow("Byte") << "c_byte" << numeric;
    QTest::newRow("Numeric") << "id" << numeric;
    QTest::newRow("Currency") << "price" << numeric;
    QTest::newRow("Text") << "name"
                          << QStringList{"is", "is not", "contains", "starts with", "ends with", "-", "is empty", "is not empty"};
    QTest::newRow("Long Text") << "notes"
                               << QStringList{"contains", "starts with", "ends with", "-", "is empty", "is not empty"};
    QTest::newRow("Date/Time") << "born"
                               << QStringList{"is any date", "-", "is", "is not", "is before", "is after", "is between",
                                              "-", "is yesterday", "is today", "is tomorrow", "is within", "-",
                                              "is empty", "is not empty"};
    QTest::newRow("Boolean") << "active" << QStringList{"is"};
}

void TestSearchformWindow::operatorLists()
{
    QFETCH(QString, field);
    QFETCH(QStringList, operators);
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    // Row 6 on another field first; choosing this one rebuilds its operators.
    chooseField(w, 6, field == QLatin1String("id") ? QStringLiteral("price") : QStringLiteral("id"));
    chooseOperator(w, 6, QStringLiteral("is between"));
    chooseField(w, 6, field);
    QCOMPARE(operatorRows(w->popOperators[6]), operators);
    QCOMPARE(w->popOperators[6]->currentIndex(), 0);
    // A divider cannot be chosen.
    for (int i = 0; i < w->popOperators[6]->count(); ++i) {
        const auto *model = qobject_cast<QStandardItemModel *>(w->popOperators[6]->model());
        QCOMPARE(model->item(i)->isEnabled(), operators[i] != "-");
    }
}

void TestSearchformWindow::valueControls_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("help"); // the button's help tag when it is shown

    const QString text = "txtValueLowerRange@585/280";
    const QString showValues = text + " cmdShowValuesCalendar@875/90:Show Values";
    const QString oneDate = "dtcValueLowerRange@585/100 udaLowerRange@688/13";
    const QString calendar = " cmdShowValuesCalendar@875/90:Calendar";
    const QString calendarHelp = "Click to select date from a calendar.";
    auto add = [](const char *name, const char *field, const char *op, const QString &shown, const QString &help = {}) {
        QTest::newRow(name) << field << op << shown << help;
    };
    add("text is", "name", "is", showValues, kShowValuesHelp);
    add("text is not", "name", "is not", showValues, kShowValuesHelp);
    add("text contains", "name", "contains", text);
    add("text ends with", "name", "ends with", text);
    add("text is empty", "name", "is empty", "");
    add("long text starts with", "notes", "starts with", text);
    add("long text is not empty", "notes", "is not empty", "");
    add("byte is", "c_byte", "is", showValues, kShowValuesHelp);
    add("numeric is not", "id", "is not", showValues, kShowValuesHelp);
    add("numeric >=", "id", ">=", text);
    add("numeric is between", "id", "is between",
        "txtValueLowerRange@585/120 lblAnd@713/25 txtValueUpperRange@745/120");
    add("numeric is empty", "id", "is empty", "");
    add("currency is", "price", "is", showValues, kShowValuesHelp);
    add("currency <", "price", "<", text);
    add("date is any date", "born", "is any date", "");
    add("date is", "born", "is", oneDate + calendar, calendarHelp);
    add("date is not", "born", "is not", oneDate + calendar, calendarHelp);
    add("date is before", "born", "is before", oneDate + calendar, calendarHelp);
    add("date is after", "born", "is after", oneDate + calendar, calendarHelp);
    add("date is between", "born", "is between",
        oneDate + " lblAnd@713/25 dtcValueUpperRange@745/100 udaUpperRange@848/13" + calendar, calendarHelp);
    add("date is within", "born", "is within", "popValues@585/280");
    add("date is yesterday", "born", "is yesterday", "");
    add("date is tomorrow", "born", "is tomorrow", "");
    add("date is not empty", "born", "is not empty", "");
    add("boolean is", "active", "is", "popValues@585/280");
}

void TestSearchformWindow::valueControls()
{
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, shown);
    QFETCH(QString, help);
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    const int r = 5;
    chooseField(w, r, field);
    // Start from the widest arrangement, so that each line has to hide what it does not use.
    if (w->popOperators[r]->findText(QStringLiteral("is between")) >= 0)
        chooseOperator(w, r, QStringLiteral("is between"));
    chooseOperator(w, r, op);
    QCOMPARE(shownValueControls(w, r), shown);
    if (!help.isEmpty())
        QCOMPARE(w->cmdShowValuesCalendar[r]->toolTip(), help);
    if (op == QLatin1String("is within")) {
        // Always the first period, whatever was chosen before.
        w->popValues[r]->setCurrentIndex(4);
        chooseOperator(w, r, QStringLiteral("is today"));
        chooseOperator(w, r, op);
        QCOMPARE(w->popValues[r]->currentText(), QStringLiteral("this week"));
    }
    // The other rows are not touched.
    QCOMPARE(shownValueControls(w, 1), QStringLiteral("txtValueLowerRange@585/280 cmdShowValuesCalendar@875/90:Show Values"));
}

void TestSearchformWindow::fieldChangeStartsRowAfresh()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    const int r = 1; // starts on "id"
    chooseOperator(w, r, QStringLiteral("is between"));
    w->txtValueLowerRange[r]->setText(QStringLiteral("5"));
    w->txtValueUpperRange[r]->setText(QStringLiteral("10"));
    w->dtcValueLowerRange[r]->SetCurrentDate(SimpleDate{2001, 2, 3});
    // A change of operator keeps what was typed and the dates.
    chooseOperator(w, r, QStringLiteral("is"));
    QCOMPARE(shownValueControls(w, r), QStringLiteral("txtValueLowerRange@585/280 cmdShowValuesCalendar@875/90:Show Values"));
    QCOMPARE(w->txtValueLowerRange[r]->text(), QStringLiteral("5"));
    QCOMPARE(w->txtValueUpperRange[r]->text(), QStringLiteral("10"));
    QVERIFY(w->txtValueUpperRange[r]->isHidden());
    QCOMPARE(w->dtcValueLowerRange[r]->GetCurrentDate(), (SimpleDate{2001, 2, 3}));

    // A change of field, even to one of the same type, empties the texts and
    // sets both dates to today.
    chooseOperator(w, r, QStringLiteral(">"));
    chooseField(w, r, QStringLiteral("price"));
    QCOMPARE(w->popOperators[r]->currentText(), QStringLiteral("is"));
    QCOMPARE(w->txtValueLowerRange[r]->text(), QString());
    QCOMPARE(w->txtValueUpperRange[r]->text(), QString());
    QCOMPARE(w->dtcValueLowerRange[r]->GetCurrentDate(), simple(kToday));
    QCOMPARE(w->dtcValueUpperRange[r]->GetCurrentDate(), simple(kToday));

    // To a Boolean field: its value list, blank chosen, no text field, no button.
    chooseField(w, r, QStringLiteral("active"));
    QCOMPARE(valueRows(w->popValues[r]), QStringList({"/-", "True/1", "False/0"}));
    QCOMPARE(w->popValues[r]->currentIndex(), 0);
    QCOMPARE(shownValueControls(w, r), QStringLiteral("popValues@585/280"));

    // From a date with a date operator to a text field: back to "is".
    chooseField(w, r, QStringLiteral("born"));
    QCOMPARE(valueRows(w->popValues[r]).size(), 5);
    chooseOperator(w, r, QStringLiteral("is after"));
    chooseField(w, r, QStringLiteral("name"));
    QCOMPARE(w->popOperators[r]->currentText(), QStringLiteral("is"));
    QCOMPARE(w->popOperators[r]->findText(QStringLiteral("is any date")), -1);
    // The value list of a text field keeps what it held, unseen.
    QCOMPARE(valueRows(w->popValues[r]).size(), 5);
    QVERIFY(w->popValues[r]->isHidden());
}

// A True chosen in a row's value list, on another table or for another
// field, neither makes the row filled nor reaches the statement once the
// list is out of sight.
void TestSearchformWindow::hiddenValueListNeverCounts()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_ports"));
    QVERIFY(w);
    MessageRecorder messages;
    auto searchPort22 = [w] {
        chooseField(w, 0, QStringLiteral("port"));
        w->txtValueLowerRange[0]->setText(QStringLiteral("22"));
        return searchRowCount(w);
    };
    QCOMPARE(searchPort22(), 2);
    QVERIFY(messages.messages.isEmpty());

    // Row 1 of the other table is the Boolean ok: True; then back to the first table.
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("sfw_flags")));
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(valueRows(w->popValues[1]), QStringList({"/-", "True/1", "False/0"}));
    w->popValues[1]->setCurrentIndex(1);
    w->lstTableViewNames->setCurrentItem(rowNamed(w->lstTableViewNames, QStringLiteral("sfw_ports")));
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->popCriteriaFieldNames[1]->currentText(), QStringLiteral("port"));
    QVERIFY(w->popValues[1]->isHidden());
    QCOMPARE(searchPort22(), 2);
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
    // Nothing of the other table is left in the row.
    QCOMPARE(w->popValues[1]->count(), 0);

    // On one table: a row leaves its Boolean field with True chosen, for the
    // field another row searches. The list keeps True, unseen and unread.
    w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    w->popValues[4]->setCurrentIndex(1);
    chooseField(w, 4, QStringLiteral("id"));
    QCOMPARE(w->popValues[4]->currentText(), QStringLiteral("True"));
    QVERIFY(w->popValues[4]->isHidden());
    w->txtValueLowerRange[1]->setText(QStringLiteral("2"));
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 0);
    QVERIFY(messages.messages.isEmpty());
    QCOMPARE(w->CurrentFormState().rows[4].valueText, QString());
    QString sql, where, count, description;
    QCOMPARE(w->GenerateQueries(sql, where, count, description, QString()), 0);
    // A SQLite number in integer form also finds the REALs shown as it (2.0).
    QCOMPARE(where, QStringLiteral(R"( where ("id" between 1.99999999999999512e+00 and 2.00000000000000488e+00 or )"
                                   R"("id">='' and palomir_number("id") between 1.99999999999999512e+00 and 2.00000000000000488e+00))"));
}

void TestSearchformWindow::dateArrowsStepTheirField()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    const int r = 3; // starts on "born"
    chooseOperator(w, r, QStringLiteral("is between"));
    QVERIFY(!w->udaLowerRange[r]->isHidden());
    QVERIFY(!w->udaUpperRange[r]->isHidden());
    const SimpleDate start = w->dtcValueLowerRange[r]->GetCurrentDate();
    QCOMPARE(start, simple(kToday));

    // The upper half steps up, the lower half down the segment that the
    // field's focus selected; each arrow works on its own field.
    w->dtcValueLowerRange[r]->Event_GotFocus();
    UpDownArrows *lower = w->udaLowerRange[r];
    QTest::mouseClick(lower, Qt::LeftButton, {}, QPoint(lower->width() / 2, 3));
    const SimpleDate up = w->dtcValueLowerRange[r]->GetCurrentDate();
    QVERIFY(!(up == start));
    QCOMPARE(w->dtcValueUpperRange[r]->GetCurrentDate(), start);
    QTest::mouseClick(lower, Qt::LeftButton, {}, QPoint(lower->width() / 2, lower->height() - 3));
    QCOMPARE(w->dtcValueLowerRange[r]->GetCurrentDate(), start);

    w->dtcValueLowerRange[r]->Event_LostFocus();
    w->dtcValueUpperRange[r]->Event_GotFocus();
    UpDownArrows *upper = w->udaUpperRange[r];
    QTest::mouseClick(upper, Qt::LeftButton, {}, QPoint(upper->width() / 2, upper->height() - 3));
    QVERIFY(!(w->dtcValueUpperRange[r]->GetCurrentDate() == start));
    QCOMPARE(w->dtcValueLowerRange[r]->GetCurrentDate(), start);
}

void TestSearchformWindow::rowButtons()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);

    // "Show Values" records its row and opens the distinct-values picker.
    w->cmdShowValuesCalendar[2]->click();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(w->ShowValuesCalendarFieldIndex, 2);
    wdwShowValues *picker = wdwShowValues::existing();
    QVERIFY(picker && !picker->isHidden());
    QVERIFY(!wdwCalendar::existing() || wdwCalendar::existing()->isHidden());
    picker->cmdCancel->click();
    QTRY_VERIFY(!wdwShowValues::existing());

    // "Calendar" on a range whose upper field had the focus last: the upper field gets the day.
    const int r = 3;
    chooseOperator(w, r, QStringLiteral("is between"));
    w->DateRangeHasFocusIndex = r;
    w->LowerDateRangeHasFocus = false;
    w->UpperDateRangeHasFocus = true;
    w->cmdShowValuesCalendar[r]->click();
    QCOMPARE(w->ShowValuesCalendarFieldIndex, r);
    QVERIFY(w->UpperDateRangeHasFocus);
    wdwCalendar *calendar = wdwCalendar::existing();
    QVERIFY(calendar && !calendar->isHidden());
    QPushButton *day10 = nullptr;
    for (QPushButton *b : calendar->cmdDayNum)
        if (!b->isHidden() && b->text() == QLatin1String("10"))
            day10 = b;
    QVERIFY(day10);
    day10->click();
    QVERIFY(calendar->isHidden());
    const SimpleDate chosen{calendar->whichDate().year, calendar->whichDate().month, 10};
    QCOMPARE(w->dtcValueUpperRange[r]->GetCurrentDate(), chosen);
    QCOMPARE(w->dtcValueLowerRange[r]->GetCurrentDate(), simple(kToday));

    // A single date: the lower field, whatever field had the focus last.
    chooseOperator(w, r, QStringLiteral("is before"));
    w->DateRangeHasFocusIndex = r;
    w->LowerDateRangeHasFocus = false;
    w->UpperDateRangeHasFocus = true;
    w->cmdShowValuesCalendar[r]->click();
    QVERIFY(w->LowerDateRangeHasFocus);
    QVERIFY(!w->UpperDateRangeHasFocus);
    calendar->hide();

    // Another row's focus: the lower field too.
    chooseOperator(w, r, QStringLiteral("is between"));
    w->DateRangeHasFocusIndex = 0;
    w->LowerDateRangeHasFocus = false;
    w->UpperDateRangeHasFocus = true;
    w->cmdShowValuesCalendar[r]->click();
    QVERIFY(w->LowerDateRangeHasFocus);
    QVERIFY(!w->UpperDateRangeHasFocus);
    calendar->hide();
}

void TestSearchformWindow::pressOnListsFocusesValueField()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Row 2 shows its value field: the press moves the focus there, and the
    // list opens (its popup holds the keys until it closes).
    QTest::mousePress(w->popOperators[2], Qt::LeftButton);
    QCOMPARE(w->focusWidget(), w->txtValueLowerRange[2]);
    w->popOperators[2]->hidePopup();
    QTest::mousePress(w->popCriteriaFieldNames[1], Qt::LeftButton);
    QCOMPARE(w->focusWidget(), w->txtValueLowerRange[1]);
    w->popCriteriaFieldNames[1]->hidePopup();
    // Row 3 (a date, "is any date") hides it: no hidden field takes the keys.
    QTest::mousePress(w->popCriteriaFieldNames[3], Qt::LeftButton);
    QCOMPARE(w->focusWidget(), w->popCriteriaFieldNames[3]);
    w->popCriteriaFieldNames[3]->hidePopup();
}

void TestSearchformWindow::resetForm()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    chooseField(w, 0, QStringLiteral("name"));
    w->txtValueLowerRange[0]->setText(QStringLiteral("Ann"));
    chooseOperator(w, 1, QStringLiteral("is between"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("1"));
    w->txtValueUpperRange[1]->setText(QStringLiteral("2"));
    chooseOperator(w, 3, QStringLiteral("is within"));
    w->rdoMatch[1]->setChecked(true);
    // A hidden row keeps whatever it holds.
    w->txtValueLowerRange[9]->setText(QStringLiteral("hidden"));

    w->cmdResetCriteria->click();
    for (int r = 0; r < 7; ++r) {
        QCOMPARE(w->popCriteriaFieldNames[r]->currentIndex(), r);
        QCOMPARE(w->popOperators[r]->currentIndex(), 0);
        QCOMPARE(w->txtValueLowerRange[r]->text(), QString());
        QCOMPARE(w->txtValueUpperRange[r]->text(), QString());
    }
    QCOMPARE(shownValueControls(w, 0), QStringLiteral("txtValueLowerRange@585/280 cmdShowValuesCalendar@875/90:Show Values"));
    QCOMPARE(shownValueControls(w, 1), QStringLiteral("txtValueLowerRange@585/280 cmdShowValuesCalendar@875/90:Show Values"));
    QCOMPARE(shownValueControls(w, 3), QString());
    QVERIFY(w->rdoMatch[0]->isChecked());
    QCOMPARE(w->txtValueLowerRange[9]->text(), QStringLiteral("hidden"));
    QVERIFY(w->popCriteriaFieldNames[9]->isHidden());
}

void TestSearchformWindow::resetFormSearchesEveryRow_data()
{
    // A row changed without a change of its field: operator ("" keeps the
    // first), typed text, value-list entry, dates; and the rows it leaves.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("upperText");
    QTest::addColumn<int>("value");
    QTest::addColumn<QDate>("lower");
    QTest::addColumn<QDate>("upper");
    QTest::addColumn<int>("found");
    QTest::newRow("Boolean True") << 4 << "" << "" << "" << 1 << QDate() << QDate() << 2;
    QTest::newRow("Boolean False") << 4 << "" << "" << "" << 2 << QDate() << QDate() << 1;
    QTest::newRow("dates between") << 3 << "is between" << "" << "" << -1 << QDate(2024, 1, 1) << QDate(2024, 12, 31) << 2;
    QTest::newRow("date before") << 3 << "is before" << "" << "" << -1 << QDate(2024, 1, 1) << QDate() << 1;
    QTest::newRow("text list") << 2 << "" << "Ann, Bob" << "" << -1 << QDate() << QDate() << 2;
    QTest::newRow("numbers between") << 1 << "is between" << "2" << "9" << -1 << QDate() << QDate() << 2;
}

void TestSearchformWindow::resetFormSearchesEveryRow()
{
    QFETCH(int, row);
    QFETCH(QString, op);
    QFETCH(QString, text);
    QFETCH(QString, upperText);
    QFETCH(int, value);
    QFETCH(QDate, lower);
    QFETCH(QDate, upper);
    QFETCH(int, found);

    MessageRecorder messages;
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    const QStringList fresh = criteriaRows(w);
    QCOMPARE(searchRowCount(w), 3);

    if (!op.isEmpty())
        chooseOperator(w, row, op);
    w->txtValueLowerRange[row]->setText(text);
    w->txtValueUpperRange[row]->setText(upperText);
    if (value >= 0)
        w->popValues[row]->setCurrentIndex(value);
    if (lower.isValid())
        w->dtcValueLowerRange[row]->SetCurrentDate(simple(lower));
    if (upper.isValid())
        w->dtcValueUpperRange[row]->SetCurrentDate(simple(upper));
    QCOMPARE(searchRowCount(w), found);

    w->cmdResetCriteria->click();
    QCOMPARE(criteriaRows(w), fresh);
    QCOMPARE(searchRowCount(w), 3);
    QVERIFY(messages.messages.isEmpty());
    w->EndSearch();
}

void TestSearchformWindow::displayBoxes()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    QTreeWidget *list = w->lstDisplayFields;
    QTreeWidgetItem *id = list->topLevelItem(1);
    QTreeWidgetItem *price = list->topLevelItem(6);
    QTreeWidgetItem *name = list->topLevelItem(2);

    // A tick on an aggregate box displays the field; the box changes as the user's click does.
    id->setCheckState(0, Qt::Unchecked);
    id->setCheckState(3, Qt::Checked);
    QCOMPARE(displayRows(list)[1], QStringLiteral("id:1:Numeric[0100]"));
    // Unticking the last aggregate leaves the field displayed.
    id->setCheckState(3, Qt::Unchecked);
    QCOMPARE(displayRows(list)[1], QStringLiteral("id:1:Numeric[0000]"));
    // Unticking the display box clears the aggregates; ticking it brings none back.
    price->setCheckState(2, Qt::Checked);
    price->setCheckState(5, Qt::Checked);
    QCOMPARE(displayRows(list)[6], QStringLiteral("price:1:Currency[1001]"));
    price->setCheckState(0, Qt::Unchecked);
    QCOMPARE(displayRows(list)[6], QStringLiteral("price:0:Currency[0000]"));
    price->setCheckState(0, Qt::Checked);
    QCOMPARE(displayRows(list)[6], QStringLiteral("price:1:Currency[0000]"));

    // Check All ticks every display box and leaves the aggregates; Uncheck All clears everything.
    id->setCheckState(4, Qt::Checked);
    name->setCheckState(0, Qt::Unchecked);
    w->cmdCheckAllDisplayFields->click();
    QCOMPARE(displayRows(list),
             QStringList({"c_byte:1:Byte[]", "id:1:Numeric[0010]", "name:1:Text[]", "born:1:Date/Time[]",
                          "active:1:Boolean[]", "notes:1:Long Text[]", "price:1:Currency[0000]"}));
    w->cmdUncheckAllDisplayFields->click();
    QCOMPARE(displayRows(list),
             QStringList({"c_byte:0:Byte[]", "id:0:Numeric[0000]", "name:0:Text[]", "born:0:Date/Time[]",
                          "active:0:Boolean[]", "notes:0:Long Text[]", "price:0:Currency[0000]"}));

    // A real click on a row's display box.
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageDisplay);
    QRect box = list->visualItemRect(name);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
    QCOMPARE(name->checkState(0), Qt::Checked);

    // The type of a displayed field, by whole name.
    QCOMPARE(w->ColumnType(QStringLiteral("price")), QStringLiteral("Currency"));
    QCOMPARE(w->ColumnType(QStringLiteral("price ")), QString());
    QCOMPARE(w->ColumnType(QStringLiteral("nowhere")), QString());
}

void TestSearchformWindow::sortLists()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    const QStringList all = rows(w->lstAvailableSortFields);
    QTreeWidget *available = w->lstAvailableSortFields;
    QTreeWidget *sorted = w->lstSortFields;
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);

    // Nothing selected: nothing moves, the button stays as it is.
    w->cmdChangeSortDirection->hide();
    available->clearSelection();
    w->cmdAddSortField->click();
    QCOMPARE(sorted->topLevelItemCount(), 0);
    QVERIFY(w->cmdChangeSortDirection->isHidden());

    // The middle field to the end of the sort order, ascending.
    selectRow(available, 3);
    w->cmdAddSortField->click();
    QCOMPARE(sortRows(sorted), QStringList{"born/Ascending"});
    QVERIFY(!w->cmdChangeSortDirection->isHidden());
    // By double-click.
    QTreeWidgetItem *name = rowNamed(available, QStringLiteral("name"));
    selectRow(available, available->indexOfTopLevelItem(name));

    doubleClickRow(available, name);
    QCOMPARE(sortRows(sorted), QStringList({"born/Ascending", "name/Ascending"}));
    QVERIFY(sortListsConsistent(available, sorted, all));

    // Direction: toggles on the selected row only; twice restores it.
    selectRow(sorted, 0);
    w->cmdChangeSortDirection->click();
    QCOMPARE(sortRows(sorted), QStringList({"born/Descending", "name/Ascending"}));
    w->cmdChangeSortDirection->click();
    w->cmdChangeSortDirection->click();
    QCOMPARE(sortRows(sorted), QStringList({"born/Descending", "name/Ascending"}));
    sorted->clearSelection();
    w->cmdChangeSortDirection->click();
    QCOMPARE(sortRows(sorted), QStringList({"born/Descending", "name/Ascending"}));

    // Back to the end of the available list; added again, it starts ascending.
    selectRow(sorted, 0);
    w->cmdRemoveSortField->click();
    QCOMPARE(rows(available).last(), QStringLiteral("born"));
    QCOMPARE(sortRows(sorted), QStringList{"name/Ascending"});
    selectRow(available, available->topLevelItemCount() - 1);
    w->AddSortField();
    QCOMPARE(sortRows(sorted), QStringList({"name/Ascending", "born/Ascending"}));
    QVERIFY(sortListsConsistent(available, sorted, all));

    // The button empties the sort order and leaves "Change Direction" shown ...
    selectRow(sorted, 0);
    w->cmdRemoveSortField->click();
    selectRow(sorted, 0);
    w->cmdRemoveSortField->click();
    QCOMPARE(sorted->topLevelItemCount(), 0);
    QVERIFY(!w->cmdChangeSortDirection->isHidden());
    // ... a double-click hides it, but only with the last sort field.
    selectRow(available, 0);
    w->AddSortField();
    selectRow(available, 0);
    w->AddSortField();
    selectRow(sorted, 0);
    doubleClickRow(sorted, sorted->topLevelItem(0));
    QCOMPARE(sorted->topLevelItemCount(), 1);
    QVERIFY(!w->cmdChangeSortDirection->isHidden());
    selectRow(sorted, 0);
    doubleClickRow(sorted, sorted->topLevelItem(0));
    QCOMPARE(sorted->topLevelItemCount(), 0);
    QVERIFY(w->cmdChangeSortDirection->isHidden());
    sorted->clearSelection();
    w->RemoveSortField();
    QVERIFY(sortListsConsistent(available, sorted, all));
    QCOMPARE(available->topLevelItemCount(), all.size());
}

void TestSearchformWindow::dragReorderKeepsRowsAndColours()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);
    QTreeWidget *sorted = w->lstSortFields;
    for (int i = 0; i < 3; ++i) {
        selectRow(w->lstAvailableSortFields, 0);
        w->AddSortField();
    }
    selectRow(sorted, 1);
    w->cmdChangeSortDirection->click();
    QCOMPARE(sortRows(sorted), QStringList({"c_byte/Ascending", "id/Descending", "name/Ascending"}));

    // The first row dropped on the lower half of the last row goes after it.
    QRect last = sorted->visualItemRect(sorted->topLevelItem(2));
    dropRow(sorted, 0, QPoint(20, last.bottom() - 2));
    QCOMPARE(sortRows(sorted), QStringList({"id/Descending", "name/Ascending", "c_byte/Ascending"}));
    // On the upper half of a row, before it.
    QRect first = sorted->visualItemRect(sorted->topLevelItem(0));
    dropRow(sorted, 1, QPoint(20, first.top() + 2));
    QCOMPARE(sortRows(sorted), QStringList({"name/Ascending", "id/Descending", "c_byte/Ascending"}));
    // Below the last row, to the end; never into another row.
    dropRow(sorted, 0, QPoint(20, sorted->viewport()->height() - 5));
    QCOMPARE(sortRows(sorted), QStringList({"id/Descending", "c_byte/Ascending", "name/Ascending"}));
    for (int i = 0; i < sorted->topLevelItemCount(); ++i)
        QCOMPARE(sorted->topLevelItem(i)->childCount(), 0);
    QVERIFY(sortListsConsistent(w->lstAvailableSortFields, sorted,
                                {"c_byte", "id", "name", "born", "active", "notes", "price"}));
    QCOMPARE(w->CurrentFormState().sort.first().field, QStringLiteral("id"));

    // Rows take the colour of their place: white, pale blue, white.
    sorted->clearSelection();
    sorted->setCurrentItem(nullptr);
    const QImage image = sorted->viewport()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        const QRect r = sorted->visualItemRect(sorted->topLevelItem(i));
        const QColor expected = i % 2 ? QColor(237, 243, 254) : QColor(255, 255, 255);
        QCOMPARE(image.pixelColor(r.right() - 3, r.center().y()), expected);
    }

    // A display row dragged keeps its boxes; the query reads the new order.
    QTreeWidget *display = w->lstDisplayFields;
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageDisplay);
    display->topLevelItem(1)->setCheckState(2, Qt::Checked); // Sum of id
    display->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    const QRect third = display->visualItemRect(display->topLevelItem(2));
    dropRow(display, 1, QPoint(20, third.bottom() - 2));
    QCOMPARE(displayRows(display).mid(0, 3),
             QStringList({"c_byte:0:Byte[]", "name:1:Text[]", "id:1:Numeric[1000]"}));
    QCOMPARE(w->CurrentFormState().display.at(2).field, QStringLiteral("id"));
    QVERIFY(w->CurrentFormState().display.at(2).sum);
}

void TestSearchformWindow::formStateAndQueries()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    // Row 0: a byte field "is" a list; row 1: id between; row 2: name contains a quote;
    // row 3: born before a date; row 4: active True; rows 5 and 6 left alone.
    w->txtValueLowerRange[0]->setText(QStringLiteral("7, 9"));
    chooseOperator(w, 1, QStringLiteral("is between"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("1"));
    w->txtValueUpperRange[1]->setText(QStringLiteral("3"));
    chooseOperator(w, 2, QStringLiteral("contains"));
    w->txtValueLowerRange[2]->setText(QStringLiteral("'"));
    chooseOperator(w, 3, QStringLiteral("is before"));
    w->dtcValueLowerRange[3]->SetCurrentDate(SimpleDate{2024, 3, 2});
    w->popValues[4]->setCurrentIndex(1);
    // Display: c_byte hidden, id with its sum and average; sort by price descending.
    w->lstDisplayFields->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    w->lstDisplayFields->topLevelItem(1)->setCheckState(2, Qt::Checked);
    w->lstDisplayFields->topLevelItem(1)->setCheckState(3, Qt::Checked);
    selectRow(w->lstAvailableSortFields, 6);
    w->AddSortField();
    selectRow(w->lstSortFields, 0);
    w->cmdChangeSortDirection->click();

    const FormState s = w->CurrentFormState();
    QCOMPARE(s.kind, DatabaseKind::Sqlite);
    QCOMPARE(s.tableViewName, QStringLiteral("sfw_few"));
    QCOMPARE(s.schemaName, QString());
    QVERIFY(s.matchAll);
    QCOMPARE(s.rows.size(), 12);
    const CriteriaRowState &r0 = s.rows[0];
    QCOMPARE(r0.field, QStringLiteral("c_byte"));
    QCOMPARE(int(r0.typeTag), 1);
    QCOMPARE(r0.op, QStringLiteral("is"));
    QCOMPARE(r0.lowerText, QStringLiteral("7, 9"));
    QCOMPARE(s.rows[1].upperText, QStringLiteral("3"));
    QCOMPARE(int(s.rows[3].typeTag), 8);
    QCOMPARE(s.rows[3].lowerDate, (SimpleDate{2024, 3, 2}));
    QCOMPARE(s.rows[3].upperDate, simple(kToday));
    QCOMPARE(s.rows[4].valueText, QStringLiteral("True"));
    QCOMPARE(s.rows[4].valueTag, QStringLiteral("1"));
    QCOMPARE(s.rows[5].op, QStringLiteral("contains"));
    QCOMPARE(s.rows[6].valueText, QString());
    for (int r = 0; r < 12; ++r)
        QCOMPARE(s.rows[r].visible, r < 7);
    QCOMPARE(s.display.size(), 7);
    QVERIFY(!s.display[0].shown);
    QVERIFY(s.display[1].shown && s.display[1].sum && s.display[1].avg && !s.display[1].min);
    QCOMPARE(s.display[6].typeName, QStringLiteral("Currency"));
    QCOMPARE(s.sort.size(), 1);
    QCOMPARE(s.sort[0].field, QStringLiteral("price"));
    QCOMPARE(s.sort[0].direction, QStringLiteral("Descending"));

    // The statement the form asks for, and it runs on the file.
    QString sql, where, count, description;
    QCOMPARE(w->GenerateQueries(sql, where, count, description, QString()), 0);
    const QString select =
        R"(select sum("id") as "sum_of_id",avg("id") as "avg_of_id","name","born","active","notes","price" from "sfw_few")";
    // Numbers as the column holds them, its texts as the program reads
    // them (a list as shown, the columns having no index); the day of a
    // date as its text shows it.
    const SqlDialect lite(DatabaseKind::Sqlite);
    const QString bytes = R"(palomir_shown("c_byte") in (7,9))";
    const QString ids = R"(("id" between 9.99999999999999556e-01 and 3.00000000000000488e+00 or "id">='' and )"
                        R"(palomir_number("id") between 9.99999999999999556e-01 and 3.00000000000000488e+00))";
    const QString born = lite.dayWithin(R"("born")", QString(), QStringLiteral("'2024-03-02'"), true);
    const QString expectedWhere = " where " + bytes + " and " + ids + R"( and "name" like '%''%' and )" + born + R"( and "active"=1)";
    QCOMPARE(where, expectedWhere);
    // A number column of a file is ordered by the numbers it shows (amounts kept as text among them).
    QCOMPARE(sql, select + expectedWhere
                      + R"( group by "name","born","active","notes","price"  order by palomir_number("price") desc,"price" desc)");
    {
        // On a connection of the program's, which has its functions.
        DatabaseConnection conn;
        conn.setTarget(TestSupport::targetFor(QStringLiteral("SQLite"), m_file));
        QVERIFY(conn.Connect());
        auto rs = conn.SelectSQL(sql);
        QVERIFY2(rs->outcome(), qPrintable(rs->outcome().text));
        QVERIFY(rs->NextRecord());
        QCOMPARE(rs->getString(3), QStringLiteral("O'Hara"));
        QVERIFY(!rs->NextRecord());
        QVERIFY(conn.SelectSQL(count)->outcome());
    }

    // Match ANY, and the picker's call leaving its own field out.
    w->rdoMatch[1]->setChecked(true);
    QCOMPARE(w->GenerateQueries(sql, where, count, description, QStringLiteral("name")), 0);
    QCOMPARE(where, " where " + bytes + " or " + ids + " or " + born + R"( or "active"=1)");
}

void TestSearchformWindow::validationMessagesInOrder()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    MessageRecorder messages;
    auto texts = [&messages] {
        QStringList out;
        for (const RecordedMessage &m : messages.messages)
            out << m.message;
        return out;
    };

    // Nothing filled in: the search may go ahead.
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 0);
    QVERIFY(messages.messages.isEmpty());

    // Rows 0 and 2 on one field, both filled, under Match ALL: a warning;
    // row 3 "is between" with one bound: refused with the bound message, and
    // the numeric check of row 1 never runs.
    chooseField(w, 0, QStringLiteral("name"));
    w->txtValueLowerRange[0]->setText(QStringLiteral("a"));
    w->txtValueLowerRange[2]->setText(QStringLiteral("b"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("x"));
    chooseField(w, 3, QStringLiteral("price"));
    chooseOperator(w, 3, QStringLiteral("is between"));
    w->txtValueUpperRange[3]->setText(QStringLiteral("5"));
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageSort);
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 1);
    QCOMPARE(texts(), QStringList({
        "The field 'name' has been selected more than once as a criteria. Your query may not return any records.",
        "The field 'price' must have the lower and upper range specified."}));
    for (const RecordedMessage &m : messages.messages) {
        QCOMPARE(m.icon, 1);
        QCOMPARE(m.title, QStringLiteral("Search"));
        QCOMPARE(m.parent, w);
    }
    // The checks change nothing of the form.
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageSort));
    QCOMPARE(w->txtValueLowerRange[1]->text(), QStringLiteral("x"));

    // Both bounds given: now the numbers, row by row; row 1's list item first.
    messages.clear();
    w->txtValueLowerRange[3]->setText(QStringLiteral("five"));
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 1);
    QCOMPARE(texts().last(), QStringLiteral("The field 'id' must have numeric criteria specified."));
    // Empty items are skipped; then row 3's lower bound.
    messages.clear();
    w->txtValueLowerRange[1]->setText(QStringLiteral("1,, 2 ,"));
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 1);
    QCOMPARE(texts().last(), QStringLiteral("The field 'price' must have a numeric lower range specified."));
    messages.clear();
    w->txtValueLowerRange[3]->setText(QStringLiteral("1"));
    w->txtValueUpperRange[3]->setText(QStringLiteral("5$"));
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 1);
    QCOMPARE(texts().last(), QStringLiteral("The field 'price' must have a numeric upper range specified."));
    w->txtValueUpperRange[3]->setText(QStringLiteral("5"));
    // A value field the operator hides is not read: "is empty" takes no value.
    messages.clear();
    chooseOperator(w, 6, QStringLiteral("is empty"));
    w->txtValueLowerRange[6]->setText(QStringLiteral("much"));
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 0);
    QVERIFY2(!texts().join('\n').contains(QLatin1String("numeric")), qPrintable(texts().join('\n')));
    w->txtValueLowerRange[6]->clear();

    // Nothing to display.
    messages.clear();
    w->cmdUncheckAllDisplayFields->click();
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 1);
    QCOMPARE(texts().last(), QStringLiteral("You must choose to display at least one field."));

    // Match ANY: no warning, and with a displayed field the search goes ahead.
    messages.clear();
    w->lstDisplayFields->topLevelItem(4)->setCheckState(0, Qt::Checked);
    w->rdoMatch[1]->setChecked(true);
    QCOMPARE(w->ValidateCriteriaDisplaySortOrder(), 0);
    QVERIFY(messages.messages.isEmpty());
}

// Estimate, Explain and Show Values refuse a numeric value that is not a
// number, or a range with one bound, as the search does, rather than count,
// describe or list with that row left out; and a typed lone surrogate reaches
// the SQLite file as U+FFFD, not as half of a pair that takes the literal's
// closing quote with it.
void TestSearchformWindow::estimateExplainAndShowValuesCheckNumbers()
{
    wdwMain *w = chooseTable(QStringLiteral("SQLite"), QStringLiteral("sfw_few"));
    QVERIFY(w);
    MessageRecorder messages;
    const QString idMessage = QStringLiteral("The field 'id' must have numeric criteria specified.");
    auto openValues = [w](int row) {
        w->cmdShowValuesCalendar[row]->click();
        if (!TestSupport::waitsEnd())
            return QStringList{QStringLiteral("the value list's wait did not end")};
        wdwShowValues *picker = wdwShowValues::existing();
        QStringList values;
        for (int i = 0; picker && i < picker->lstValues->topLevelItemCount(); ++i)
            values << picker->lstValues->valueAt(i);
        if (picker)
            picker->cmdCancel->click();
        return values;
    };

    // Estimate and Explain give the same refusal under their own titles, and
    // Explain then describes nothing.
    auto verifyRefused = [&](const QString &text) {
        for (const QString &title : {QStringLiteral("Estimate"), QStringLiteral("Explain")}) {
            messages.clear();
            if (wdwDetail *detail = wdwDetail::existing())
                detail->hide();
            if (title == QLatin1String("Estimate"))
                w->EstimateQuery();
            else
                w->ExplainQuery();
            QCOMPARE(messages.messages.size(), 1);
            QCOMPARE(messages.messages[0].message, text);
            QCOMPARE(messages.messages[0].icon, 1);
            QCOMPARE(messages.messages[0].title, title);
            QCOMPARE(messages.messages[0].parent, w);
            QVERIFY(!wdwDetail::existing() || wdwDetail::existing()->isHidden());
        }
    };

    // A decimal comma in a comparison on id (row 1).
    chooseOperator(w, 1, QStringLiteral(">"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("1,5"));
    verifyRefused(idMessage);

    // The values of name (row 2), narrowed by row 1 under Match ALL: refused
    // the same way; the picker shows its heading and no values.
    messages.clear();
    QCOMPARE(openValues(2), QStringList());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].message, idMessage);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Show Values"));
    QCOMPARE(messages.messages[0].parent, w);
    QTRY_VERIFY(!wdwShowValues::existing());
    // Its own field never narrows the list, so it is not checked (its button
    // shows with "is"); under Match ANY no other row narrows it either.
    messages.clear();
    chooseOperator(w, 1, QStringLiteral("is"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("much"));
    QCOMPARE(openValues(1), QStringList({"1", "2", "3"}));
    w->rdoMatch[1]->setChecked(true);
    QCOMPARE(openValues(2), QStringList({"Ann", "Bob", "O'Hara"}));
    QVERIFY(messages.messages.isEmpty());
    w->rdoMatch[0]->setChecked(true);

    // A range with one bound is refused as the search refuses it.
    chooseOperator(w, 1, QStringLiteral("is between"));
    w->txtValueLowerRange[1]->setText(QStringLiteral("2"));
    verifyRefused(QStringLiteral("The field 'id' must have the lower and upper range specified."));
    messages.clear();
    QCOMPARE(openValues(2), QStringList());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Show Values"));
    QTRY_VERIFY(!wdwShowValues::existing());
    messages.clear();
    chooseOperator(w, 1, QStringLiteral(">"));

    // A number: counted and described.
    w->txtValueLowerRange[1]->setText(QStringLiteral("1.5"));
    w->EstimateQuery();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].message, QStringLiteral("Your query will return approximately 2 records."));
    w->ExplainQuery();
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(!wdwDetail::existing()->isHidden());
    QVERIFY(wdwDetail::existing()->txtValue->toPlainText().contains(QLatin1String("id > 1.5")));
    wdwDetail::existing()->hide();

    // A lone high surrogate before a quote and a comment: the count and the
    // narrowed values statements run and match nothing.
    messages.clear();
    chooseOperator(w, 2, QStringLiteral("contains"));
    w->txtValueLowerRange[2]->setText(QString(QChar(0xD800)) + QStringLiteral("' or 1=1 --"));
    w->EstimateQuery();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].message, QStringLiteral("Your query will return approximately 0 records."));
    messages.clear();
    QCOMPARE(openValues(1), QStringList());
    QVERIFY(messages.messages.isEmpty());
}

MAINWINDOW_TEST_MAIN(TestSearchformWindow)
#include "tst_searchform_window.moc"
