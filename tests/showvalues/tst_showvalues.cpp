// Query > Estimate... and Explain..., and the Show Values window, on the real
// main window over a SQLite file and the PostgreSQL and MariaDB test servers.
// Tables and schemas of this program start with "sv_".
#include "mainwindow/MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "core/results/ResultsModel.h"
#include "results/ShowValuesList.h"
#include "results/wdwDetail.h"
#include "results/wdwShowValues.h"
#include "testsupport/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <memory>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

const QString kSqlite = QStringLiteral("SQLite");
const QString kPg = QStringLiteral("PostgreSQL");
const QString kMy = QStringLiteral("MySQL");
// Names of this run: the same test may run from several build folders at once.
const QString kPgSchema = uniqueName(QStringLiteral("sv_schema"));
const QString kItems = uniqueName(QStringLiteral("sv_items"));
const QString kGone = uniqueName(QStringLiteral("sv_gone"));
const QString kPlaces = uniqueName(QStringLiteral("sv_places"));
const QString kPrices = uniqueName(QStringLiteral("sv_prices"));
const QString kAmounts = uniqueName(QStringLiteral("sv_amounts"));
const QString kEstimateFailed = QStringLiteral("An error occurred trying to estimate your query.");
const QString kShowValuesFailed = QStringLiteral("An error occurred trying to show values.");

// The same rows in every database. Criteria rows 0 to 3 start on id, name,
// city and qty.
const char *const kCreateItems = "create table %1 (id integer, name varchar(40), city varchar(40), qty integer)";
const char *const kInsertItems =
    "insert into %1 values (1, 'Ann', 'Oslo', 9), (2, 'Bob', 'Oslo', 10), (3, 'Cid', 'Rome', 100), "
    "(4, 'Dan', '', 10), (5, 'Eve', null, null), (6, 'O''Hara, Jr', 'Paris', 9)";

// Names holding commas beside names that are parts of them. Criteria rows 0
// and 1 start on id and name.
const char *const kCreatePlaces = "create table %1 (id integer, name varchar(60))";
const char *const kInsertPlaces =
    "insert into %1 values (1, 'Korea, Republic of'), (2, 'Korea'), (3, 'Republic of'), (4, 'Chad'), "
    "(5, 'Bonaire, Sint Eustatius and Saba'), (6, 'Say \"hi\", Bob')";

// PostgreSQL money, which Show Values lists as "$9.00", "$1,000,000.00",
// "-$1,234.50". Criteria rows 0 and 1 start on id and price.
const char *const kCreatePrices = "create table %1 (id integer, price money)";
const char *const kInsertPrices =
    "insert into %1 values (1, 9.00), (2, 1000000.00), (3, -1234.50), (4, 9.00), (5, null), (6, 0.10)";

// PostgreSQL money for amounts typed as it shows them, beside the amounts a
// list cut at their commas would find (1.00 and 0.00 for "$1,000.00") and
// those PostgreSQL's own reading of some refused texts gives ("$1,00" is
// $100.00 to it). Criteria rows 0 and 1 start on id and price.
const char *const kCreateAmounts = "create table %1 (id integer, price money)";
const char *const kInsertAmounts =
    "insert into %1 values (1, 1000.00), (2, 1.00), (3, 0.00), (4, 5102.43), (5, 5.00), (6, 102.43), (7, -1000.00), "
    "(8, 1000000000000000.00), (9, 1000.50), (10, null), (11, 100.00), (12, 10000.00), (13, 0.50), (14, 50.00), "
    "(15, -1234.50)";

// A SQLite column declared money, which keeps what does not read as a
// number as text: '$1,000.00' beside 1000, 9 and 5.5. Criteria rows 0 and 1
// start on id and price.
const QString kTextAmounts = QStringLiteral("sv_text_amounts");
const char *const kCreateTextAmounts = "create table %1 (id integer, price money)";
const char *const kInsertTextAmounts =
    "insert into %1 values (1, '$1,000.00'), (2, 1000), (3, '$9.00'), (4, 9), (5, null), (6, 5.5)";

// Single-precision numbers (PostgreSQL real, MariaDB float), listed as
// -3.14159, 0.1, 48.8667, 48.8668 and 1e+10 (MariaDB: 10000000000).
// Criteria rows 0 and 1 start on id and lat.
const QString kCoords = uniqueName(QStringLiteral("sv_coords"));
const char *const kCreateCoords = "create table %1 (id integer, lat %2)";
const char *const kInsertCoords =
    "insert into %1 values (1, 48.8667), (2, 0.1), (3, 48.8668), (4, -3.14159), (5, 1e10), (6, 48.8667), (7, null)";

// Distinct stored numbers that the client shows alike: SQLite's 15 digits
// show 69.99999999999999, 70.0 and 70.00000000000001 as "70.0", MariaDB a
// float's 6 show 0.99999994, 1 and 1.0000001 as "1"; in a SQLite NUMERIC
// column an INTEGER stands between two REALs shown "1.0e+15". Criteria rows
// 0 to 2 start on id, r and n.
const QString kShown = uniqueName(QStringLiteral("sv_shown"));
const char *const kCreateShown = "create table %1 (id integer, r %2, n %3)";
const char *const kInsertShownSqlite =
    "insert into %1 values (1, 69.99999999999999, 999999999999999.9), (2, 70.0, 1000000000000000), "
    "(3, 70.00000000000001, 1000000000000000.2), (4, 0.30000000000000004, 5), (5, 0.3, 5.0), (6, 1.5, null), "
    "(7, null, null)";
const char *const kInsertShownServer =
    "insert into %1 values (1, 0.99999994, -0.123456), (2, 1, -0.1235), (3, 1.0000001, 2.5), (4, 0.3, null), "
    "(5, 1.5, null), (6, null, null)";

// The first column of the results list, as ids in numeric order.
QStringList foundIds(wdwMain *w)
{
    QStringList found = resultsColumn(w, 0);
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return found;
}

QStringList values(const ShowValuesList *list)
{
    QStringList out;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        out << list->valueAt(r);
    return out;
}

// Estimate, Explain and Search on the form as it stands. Given the ids the
// client found: the count of them, a description ending in explainEnd and
// those rows. Given none: each refuses with the numeric message of field,
// under its own title, and no search runs.
void verifyCountedDescribedFound(wdwMain *w, MessageRecorder &messages, const QString &field,
                                 const std::optional<QStringList> &ids, const QString &explainEnd)
{
    const QString refusal = QStringLiteral("The field '%1' must have numeric criteria specified.").arg(field);
    w->EstimateQuery();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Estimate"));
    QCOMPARE(messages.messages[0].message,
             !ids                 ? refusal
             : ids->size() == 1 ? QStringLiteral("Your query will return approximately 1 record.")
                                : QStringLiteral("Your query will return approximately %1 records.").arg(ids->size()));

    w->ExplainQuery();
    if (!ids) {
        QCOMPARE(messages.messages.size(), 2);
        QCOMPARE(messages.messages[1].message, refusal);
        QCOMPARE(messages.messages[1].title, QStringLiteral("Explain"));
    } else {
        QCOMPARE(messages.messages.size(), 1);
        QVERIFY2(wdwDetail::existing()->txtValue->toPlainText().endsWith(explainEnd + "."),
                 qPrintable(wdwDetail::existing()->txtValue->toPlainText()));
        wdwDetail::existing()->cmdDone_Action();
    }

    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    if (!ids) {
        QCOMPARE(messages.messages.size(), 3);
        QCOMPARE(messages.messages[2].message, refusal);
        QCOMPARE(messages.messages[2].title, QStringLiteral("Search"));
        QVERIFY(!w->DRT() || w->DRT()->isFinished());
        QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
        return;
    }
    QCOMPARE(messages.messages.size(), 1);
    QVERIFY(QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 60000));
    QCOMPARE(foundIds(w), *ids);
    w->EndSearch();
}

// A criteria row set as the user sets it: field, operator, lower value.
void setCriterion(wdwMain *w, int row, const QString &field, const QString &op, const QString &value)
{
    const int f = w->popCriteriaFieldNames[row]->findText(field);
    QVERIFY2(f >= 0, qPrintable(field));
    w->popCriteriaFieldNames[row]->setCurrentIndex(f);
    const int o = w->popOperators[row]->findText(op);
    QVERIFY2(o >= 0, qPrintable(op));
    w->popOperators[row]->setCurrentIndex(o);
    w->txtValueLowerRange[row]->setText(value);
}

// "row:field:op:value" criteria separated by ";".
void setCriteria(wdwMain *w, const QString &criteria)
{
    for (const QString &c : criteria.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList p = c.split(QLatin1Char(':'));
        setCriterion(w, p[0].toInt(), p[1], p[2], p.value(3));
    }
}

// What the criteria row's "Show Values" button does after noting its row.
wdwShowValues *openValues(wdwMain *w, int row)
{
    w->ShowValuesCalendarFieldIndex = row;
    wdwShowValues *sv = wdwShowValues::instance(w->showValuesSource());
    if (!TestSupport::waitsEnd())
        qWarning("the value list's wait did not end");
    sv->show();
    return sv;
}

// What breaks: the connection, or the table (dropped, or locked by another
// session); each failure names its cause.
void addFailureRows()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("cause"); // a part of the driver's text

    QTest::newRow("SQLite, file gone") << kSqlite << "connection" << "unable to open database file";
    QTest::newRow("PostgreSQL, wrong password") << kPg << "connection" << "password authentication failed";
    QTest::newRow("MySQL, wrong password") << kMy << "connection" << "Access denied";
    QTest::newRow("SQLite, table gone") << kSqlite << "table gone" << "no such table";
    QTest::newRow("PostgreSQL, table gone") << kPg << "table gone" << "does not exist";
    QTest::newRow("MySQL, table gone") << kMy << "table gone" << "doesn't exist";
    // Another session holds the table: the server's lock bound ends the wait.
    QTest::newRow("MySQL, table locked") << kMy << "table locked" << "Lock wait timeout exceeded";
}

// The one failure message: the window's sentence, then the cause on a line
// of its own.
void verifyFailureMessage(const MessageRecorder &messages, const QString &sentence, const QString &cause,
                          QWidget *parent)
{
    QCOMPARE(messages.messages.size(), 1);
    const RecordedMessage m = messages.messages[0];
    QVERIFY2(sentenceThenCause(m.message, sentence, cause), qPrintable(m.message));
    QCOMPARE(m.icon, 1);
    QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(m.parent, parent);
}

void deleteClosedWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The background colour at the right end of a list row (also of rows below the last value).
QColor rowColour(const QImage &viewport, int row)
{
    return viewport.pixelColor(viewport.width() - 3, row * ShowValuesList::RowHeight + ShowValuesList::RowHeight / 2);
}

} // namespace

class TestShowValues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void estimate_data();
    void estimate();
    void estimateFailures_data();
    void estimateFailures();
    void explain();

    void listing_data();
    void listing();
    void listingFailures_data();
    void listingFailures();
    void leadingNumber_data();
    void leadingNumber();
    void sortingAndComparison();
    void rowColours();
    void chosenValues_data();
    void chosenValues();
    void blankValueIsKept();
    void pickedValuesFindTheirRows_data();
    void pickedValuesFindTheirRows();
    void typedMoneyFindsItsRows_data();
    void typedMoneyFindsItsRows();
    void numericRowsReadAsTheStatement_data();
    void numericRowsReadAsTheStatement();
    void eachShownTextListedOnce_data();
    void eachShownTextListedOnce();

private:
    wdwMain *chooseTable(const QString &type, const QString &table);
    // Runs statements on the test database of type, as its administrator.
    bool runAdmin(const QString &type, const QStringList &statements) { return runOn(type, m_file, statements); }
    QString goneTable(const QString &type) const;
    bool makeGoneTable(const QString &type);
    wdwMain *chooseAndBreak(const QString &type, const QString &fault);

    QTemporaryDir m_dir;
    // Holds the gone table locked, for the cases that need it.
    std::unique_ptr<DatabaseConnection> m_locker;
    QString m_file;
    int m_defaultLimit = 0;
    bool m_pg = false;
    bool m_my = false;
};

void TestShowValues::initTestCase()
{
    m_defaultLimit = App::instance()->QueryLimit;
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("sv.sqlite"));
    auto tables = [](const QString &prefix) {
        return QStringList{QString::fromLatin1(kCreateItems).arg(prefix + kItems),
                           QString::fromLatin1(kInsertItems).arg(prefix + kItems),
                           QString::fromLatin1(kCreatePlaces).arg(prefix + kPlaces),
                           QString::fromLatin1(kInsertPlaces).arg(prefix + kPlaces)};
    };
    QVERIFY(runAdmin(kSqlite, tables(QString()) + QStringList{QString::fromLatin1(kCreateTextAmounts).arg(kTextAmounts),
                                                              QString::fromLatin1(kInsertTextAmounts).arg(kTextAmounts)}));
    if (serverConfigured(kPg))
        QVERIFY(m_pg = runAdmin(kPg, QStringList{"create schema " + kPgSchema} + tables(kPgSchema + ".")
                                         + QStringList{QString::fromLatin1(kCreatePrices).arg(kPgSchema + "." + kPrices),
                                                       QString::fromLatin1(kInsertPrices).arg(kPgSchema + "." + kPrices),
                                                       QString::fromLatin1(kCreateAmounts).arg(kPgSchema + "." + kAmounts),
                                                       QString::fromLatin1(kInsertAmounts).arg(kPgSchema + "." + kAmounts)}));
    if (serverConfigured(kMy))
        QVERIFY(m_my = runAdmin(kMy, tables(QString())));
    auto coords = [](const QString &table, const char *type) {
        return QStringList{QString::fromLatin1(kCreateCoords).arg(table, QLatin1String(type)),
                           QString::fromLatin1(kInsertCoords).arg(table)};
    };
    if (m_pg)
        QVERIFY(runAdmin(kPg, coords(kPgSchema + "." + kCoords, "real")));
    if (m_my)
        QVERIFY(runAdmin(kMy, coords(kCoords, "float")));
    auto shown = [](const QString &table, const char *r, const char *n, const char *insert) {
        return QStringList{QString::fromLatin1(kCreateShown).arg(table, QLatin1String(r), QLatin1String(n)),
                           QString::fromLatin1(insert).arg(table)};
    };
    QVERIFY(runAdmin(kSqlite, shown(kShown, "real", "numeric", kInsertShownSqlite)));
    if (m_pg)
        QVERIFY(runAdmin(kPg, shown(kPgSchema + "." + kShown, "real", "numeric", kInsertShownServer)));
    if (m_my)
        QVERIFY(runAdmin(kMy, shown(kShown, "float", "double(10,4)", kInsertShownServer)));
}

void TestShowValues::cleanupTestCase()
{
    if (m_pg)
        runAdmin(kPg, {"drop schema if exists " + kPgSchema + " cascade"});
    if (m_my)
        runAdmin(kMy, {"drop table if exists " + kItems + ", " + kGone + ", " + kPlaces});
    if (m_my)
        runAdmin(kMy, {"drop table if exists " + kCoords + ", " + kShown});
}

void TestShowValues::init()
{
    App::instance()->QueryLimit = m_defaultLimit;
}

void TestShowValues::cleanup()
{
    m_locker.reset();
    if (wdwShowValues *sv = wdwShowValues::existing())
        sv->close();
    deleteClosedWindows();
    App::instance()->QueryLimit = m_defaultLimit;
}

QString TestShowValues::goneTable(const QString &type) const
{
    return type == kPg ? kPgSchema + QLatin1Char('.') + kGone : kGone;
}

// The gone table: a copy of the items table for the tests that drop it while it is chosen.
bool TestShowValues::makeGoneTable(const QString &type)
{
    const QString t = goneTable(type);
    return runAdmin(type, {"drop table if exists " + t, QString::fromLatin1(kCreateItems).arg(t),
                           QString::fromLatin1(kInsertItems).arg(t)});
}

// Chooses the gone table, then breaks what the operation needs: the
// connection, or the table itself (dropped, or locked by another session).
wdwMain *TestShowValues::chooseAndBreak(const QString &type, const QString &fault)
{
    if (!makeGoneTable(type))
        return nullptr;
    wdwMain *w = chooseTable(type, kGone);
    if (!w)
        return nullptr;
    if (fault == QLatin1String("table gone")) {
        if (!runAdmin(type, {"drop table " + goneTable(type)}))
            return nullptr;
    } else if (fault == QLatin1String("table locked")) {
        m_locker = std::make_unique<DatabaseConnection>();
        if (!openServer(*m_locker, type) || !m_locker->Execute("lock tables " + goneTable(type) + " write"))
            return nullptr;
    } else if (type == kSqlite) {
        changeConnection(w, [&](ConnectionDetails &c) {
            c.databaseFile = m_dir.filePath(QStringLiteral("no such folder/none.sqlite"));
        });
    } else {
        changeConnection(w, [](ConnectionDetails &c) { c.password = QStringLiteral("not the password"); });
    }
    return w;
}

// A fresh main window connected as a hand-over leaves it, with the table
// chosen in the table list; nullptr when it is not listed.
wdwMain *TestShowValues::chooseTable(const QString &type, const QString &table)
{
    wdwMain *w = openTable(type, table, m_file, kPgSchema);
    if (w && w->popCriteriaFieldNames[0]->isHidden()) {
        qWarning("the search form was not set up for %s", qPrintable(table));
        return nullptr;
    }
    return w;
}

// ---- Estimate and Explain ----

void TestShowValues::estimate_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("message");

    const QString one = "Your query will return approximately 1 record.";
    for (const QString &type : {kSqlite, kPg, kMy}) {
        const QByteArray t = type.toLatin1() + ", ";
        QTest::newRow(t + "one row") << type << "1:name:is:Ann" << 0 << one;
        QTest::newRow(t + "no row") << type << "1:name:is:Zed" << 0
                                    << "Your query will return approximately 0 records.";
        QTest::newRow(t + "every row") << type << "" << 0 << "Your query will return approximately 6 records.";
        // A value with a quote and a comma is a literal, not SQL.
        QTest::newRow(t + "quoted value") << type << "1:name:contains:'Hara, J" << 0 << one;
        QTest::newRow(t + "as many as the cap") << type << "" << 6
                                                << "Your query will return approximately 6 records.";
        QTest::newRow(t + "one more than the cap")
            << type << "" << 5
            << "Your query will return approximately 6 records.\nOnly the first 5 search results will be displayed.";
    }
}

void TestShowValues::estimate()
{
    QFETCH(QString, type);
    QFETCH(QString, criteria);
    QFETCH(int, limit);
    QFETCH(QString, message);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseTable(type, kItems);
    QVERIFY(w);
    setCriteria(w, criteria);
    if (limit > 0)
        App::instance()->QueryLimit = limit;

    MessageRecorder messages;
    w->EstimateQuery();
    QVERIFY(TestSupport::waitsEnd());
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages[0].message, message);
    QCOMPARE(messages.messages[0].icon, 0);
    QCOMPARE(messages.messages[0].title, QStringLiteral("Estimate"));
    QCOMPARE(messages.messages[0].parent, w);
    // Nothing of the form changes.
    QCOMPARE(w->tabQuerySearch->currentIndex(), int(wdwMain::PageCriteria));
    QCOMPARE(w->TableViewName(), kItems);
}

void TestShowValues::estimateFailures_data()
{
    addFailureRows();
}

void TestShowValues::estimateFailures()
{
    QFETCH(QString, type);
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseAndBreak(type, fault);
    QVERIFY(w);

    MessageRecorder messages;
    w->EstimateQuery();
    QVERIFY(TestSupport::waitsEnd());
    verifyFailureMessage(messages, kEstimateFailed, cause, w);
}

void TestShowValues::explain()
{
    wdwMain *w = chooseTable(kSqlite, kItems);
    QVERIFY(w);
    setCriterion(w, 1, QStringLiteral("name"), QStringLiteral("is"), QStringLiteral("Ann"));
    // Explain sends nothing: a server that cannot be reached changes nothing.
    changeConnection(w, [](ConnectionDetails &c) {
        c.kind = databaseKindOf(kPg);
        c.host = QStringLiteral("127.0.0.1");
        c.port = QStringLiteral("1");
    });

    MessageRecorder messages;
    QString sql, whereClause, countSQL, description;
    for (const QString &name : {QStringLiteral("Ann"), QStringLiteral("Bob")}) {
        w->txtValueLowerRange[1]->setText(name);
        w->GenerateQueries(sql, whereClause, countSQL, description, QString());
        QVERIFY(description.contains(name));
        if (wdwDetail *old = wdwDetail::existing())
            old->txtValue->setPlainText(QStringLiteral("something else"));
        w->ExplainQuery();
        wdwDetail *detail = wdwDetail::existing();
        QVERIFY(detail);
        QVERIFY(!detail->isHidden());
        QCOMPARE(detail->windowTitle(), QStringLiteral("Explain Query"));
        QCOMPARE(detail->txtValue->toPlainText(), description);
        QCOMPARE(detail->focusWidget(), detail->txtValue);
        detail->cmdDone_Action();
        QVERIFY(detail->isHidden());
    }
    QCOMPARE(messages.messages.size(), 0);
}

// ---- Show Values: the listing ----

void TestShowValues::listing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("matchAll");
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    const QStringList cities{"Oslo", "Paris", "Rome"};
    for (const QString &type : {kSqlite, kPg, kMy}) {
        const QByteArray t = type.toLatin1() + ", ";
        // Neither NULL nor the empty text is a value.
        QTest::newRow(t + "text field") << type << 2 << true << "" << 0 << cities;
        QTest::newRow(t + "ALL: another row narrows") << type << 2 << true << "3:qty:is:9" << 0
                                                      << QStringList{"Oslo", "Paris"};
        QTest::newRow(t + "ANY: no other row narrows") << type << 2 << false << "3:qty:is:9;1:name:is:Cid" << 0
                                                       << cities;
        QTest::newRow(t + "ALL: rows on the same field never narrow")
            << type << 2 << true << "2:city:is:Oslo;0:city:is:Rome;3:qty:is:10" << 0 << QStringList{"Oslo"};
        QTest::newRow(t + "ALL: quoted value narrows") << type << 3 << true << "1:name:contains:'Hara, J" << 0
                                                       << QStringList{"9"};
        // Numbers in the database's own order; NULL is left out.
        QTest::newRow(t + "numeric field") << type << 3 << false << "" << 0 << QStringList{"9", "10", "100"};
        QTest::newRow(t + "values with comma and quote")
            << type << 1 << true << "" << 0 << QStringList{"Ann", "Bob", "Cid", "Dan", "Eve", "O'Hara, Jr"};
        QTest::newRow(t + "row cap") << type << 1 << true << "" << 2 << QStringList{"Ann", "Bob"};
    }
}

void TestShowValues::listing()
{
    QFETCH(QString, type);
    QFETCH(int, row);
    QFETCH(bool, matchAll);
    QFETCH(QString, criteria);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseTable(type, kItems);
    QVERIFY(w);
    setCriteria(w, criteria);
    w->rdoMatch[matchAll ? 0 : 1]->setChecked(true);
    if (limit > 0)
        App::instance()->QueryLimit = limit;
    const QString field = w->popCriteriaFieldNames[row]->currentText();

    MessageRecorder messages;
    wdwShowValues *sv = openValues(w, row);
    QCOMPARE(messages.messages.size(), 0);
    QCOMPARE(sv->lstValues->headerItem()->text(0), field);
    QCOMPARE(values(sv->lstValues), expected);
    QVERIFY(!sv->isHidden());
    QCOMPARE(sv->windowTitle(), QStringLiteral("Show Values"));
    QCOMPARE(sv->parentWidget(), w);
    QCOMPARE(sv->lstValues->header()->sortIndicatorSection(), -1);
}

void TestShowValues::listingFailures_data()
{
    // A refused statement is reported rather than shown as a field without values.
    addFailureRows();
}

void TestShowValues::listingFailures()
{
    QFETCH(QString, type);
    QFETCH(QString, fault);
    QFETCH(QString, cause);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseAndBreak(type, fault);
    QVERIFY(w);

    MessageRecorder messages;
    wdwShowValues *sv = openValues(w, 1);
    verifyFailureMessage(messages, kShowValuesFailed, cause, sv);
    if (QTest::currentTestFailed())
        return;
    // The window comes up with its heading alone, and Cancel leaves the row as it was.
    QVERIFY(!sv->isHidden());
    QCOMPARE(sv->lstValues->headerItem()->text(0), QStringLiteral("name"));
    QCOMPARE(sv->lstValues->topLevelItemCount(), 0);
    w->txtValueLowerRange[1]->setText(QStringLiteral("kept"));
    sv->cmdCancel->click();
    QVERIFY(!wdwShowValues::existing());
    QCOMPARE(w->txtValueLowerRange[1]->text(), QStringLiteral("kept"));
}

// ---- Show Values: the list ----

void TestShowValues::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("integer") << "100" << 100.0;
    QTest::newRow("decimal") << "2.50" << 2.5;
    QTest::newRow("number then text") << "12abc" << 12.0;
    QTest::newRow("blanks, sign, exponent") << "  -3.5e2 kg" << -350.0;
    QTest::newRow("leading period") << ".5" << 0.5;
    QTest::newRow("trailing period") << "5." << 5.0;
    QTest::newRow("comma is not a decimal point") << "1,5" << 1.0;
    QTest::newRow("exponent without digits") << "7e" << 7.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    QTest::newRow("text") << "abc" << 0.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("an amount kept as text") << "$1,000.00" << 1000.0;
    QTest::newRow("a negative amount") << "($5.00)" << -5.0;
}

void TestShowValues::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(ShowValues::leadingNumber(text), number);
}

void TestShowValues::sortingAndComparison()
{
    wdwMain *w = chooseTable(kSqlite, kItems);
    QVERIFY(w);
    MessageRecorder messages;

    // A numeric field: values compare by their numbers, equal numbers stay in order.
    wdwShowValues *sv = openValues(w, 3);
    QCOMPARE(values(sv->lstValues), QStringList({"9", "10", "100"}));
    sv->lstValues->addValues({"1.0", "1", "abc", "-2.5", "3x", " 7"});
    int result = 0;
    QVERIFY(sv->lstValues_CompareRows(0, 1, 0, result));
    QCOMPARE(result, -1); // 9 < 10
    QVERIFY(sv->lstValues_CompareRows(2, 1, 0, result));
    QCOMPARE(result, 1); // 100 > 10
    // 1.0 and 1: -1 both ways.
    QVERIFY(sv->lstValues_CompareRows(3, 4, 0, result));
    QCOMPARE(result, -1);
    QVERIFY(sv->lstValues_CompareRows(4, 3, 0, result));
    QCOMPARE(result, -1);

    sv->lstValues->topLevelItem(0)->setSelected(true); // "9"
    QHeaderView *header = sv->lstValues->header();
    QVERIFY(!sv->lstValues_HeaderPressed(0));
    // A click on the heading sorts ascending, the next descending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 5));
    QCOMPARE(values(sv->lstValues), QStringList({"-2.5", "abc", "1.0", "1", "3x", " 7", "9", "10", "100"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 5));
    QCOMPARE(values(sv->lstValues), QStringList({"100", "10", "9", " 7", "3x", "1.0", "1", "abc", "-2.5"}));
    // The selection stays with its value.
    const QList<QTreeWidgetItem *> selected = sv->lstValues->selectedItems();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0]->text(0), QStringLiteral("9"));

    // Many equal numbers: a consistent order, nothing lost.
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << (i % 3 == 0 ? QStringLiteral("5") : i % 3 == 1 ? QStringLiteral("x") : QStringLiteral("5.0"));
    sv->lstValues->clear();
    sv->lstValues->addValues(many);
    sv->lstValues->sortValues(0, Qt::AscendingOrder, true);
    QStringList sorted = values(sv->lstValues);
    QCOMPARE(sorted.size(), 3000);
    QCOMPARE(sorted.mid(0, 1000), QStringList(1000, QStringLiteral("x")));
    QCOMPARE(sorted.mid(1000, 2).join(QLatin1Char('|')), QStringLiteral("5|5.0")); // equal numbers keep their order
    sv->cmdCancel->click();
    deleteClosedWindows();

    // A text field: the list's text order, no numeric comparison.
    sv = openValues(w, 2);
    QCOMPARE(values(sv->lstValues), QStringList({"Oslo", "Paris", "Rome"}));
    sv->lstValues->addValues({"9", "100", "10"});
    QVERIFY(!sv->lstValues_CompareRows(0, 1, 0, result));
    sv->lstValues->header()->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(values(sv->lstValues), QStringList({"10", "100", "9", "Oslo", "Paris", "Rome"}));
    QCOMPARE(messages.messages.size(), 0);
}

void TestShowValues::rowColours()
{
    wdwMain *w = chooseTable(kSqlite, kItems);
    QVERIFY(w);
    wdwShowValues *sv = openValues(w, 2); // Oslo, Paris, Rome
    QCOMPARE(sv->lstValues->topLevelItemCount(), 3);
    const QImage image = sv->lstValues->viewport()->grab().toImage();
    const QColor white(255, 255, 255), blue(237, 243, 254);
    // Rows 3 and 4 hold no value and are striped all the same.
    const QList<QColor> expected{white, blue, white, blue, white};
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(rowColour(image, row), expected[row]);
}

// ---- Show Values: writing the chosen values ----

void TestShowValues::chosenValues_data()
{
    QTest::addColumn<QList<int>>("selection"); // rows, in the order the user selects them
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action"); // "use", "double-click", "return", "cancel", "escape"
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("closed");

    // The values: Ann, Bob, Cid, Dan, Eve, O'Hara, Jr.
    QTest::newRow("first and third, empty field") << QList<int>{0, 2} << "" << "use" << "Ann, Cid" << true;
    QTest::newRow("selected in reverse order") << QList<int>{2, 0} << "" << "use" << "Ann, Cid" << true;
    QTest::newRow("appended to a value") << QList<int>{0, 2} << "Zed" << "use" << "Zed, Ann, Cid" << true;
    QTest::newRow("untrimmed value kept") << QList<int>{1} << " Zed " << "use" << " Zed , Bob" << true;
    QTest::newRow("blanks replaced") << QList<int>{0, 2} << "   " << "use" << "Ann, Cid" << true;
    // Between double quotes, so that the list reads it back as one value.
    QTest::newRow("value with a comma") << QList<int>{5} << "" << "use" << "\"O'Hara, Jr\"" << true;
    QTest::newRow("Return") << QList<int>{3} << "" << "return" << "Dan" << true;
    QTest::newRow("nothing selected: Use stays open") << QList<int>{} << "Zed" << "use" << "Zed" << false;
    QTest::newRow("nothing selected: Return stays open") << QList<int>{} << "Zed" << "return" << "Zed" << false;
    QTest::newRow("double-click on a value") << QList<int>{} << "Zed" << "double-click" << "Zed, Bob" << true;
    QTest::newRow("double-click below the values") << QList<int>{} << "Zed" << "double-click below" << "Zed" << true;
    QTest::newRow("Cancel") << QList<int>{0, 2} << "Zed" << "cancel" << "Zed" << true;
    QTest::newRow("Escape") << QList<int>{0, 2} << "Zed" << "escape" << "Zed" << true;
}

void TestShowValues::chosenValues()
{
    QFETCH(QList<int>, selection);
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(QString, after);
    QFETCH(bool, closed);

    wdwMain *w = chooseTable(kSqlite, kItems);
    QVERIFY(w);
    for (int r = 0; r < 4; ++r)
        w->txtValueLowerRange[r]->setText(QStringLiteral("row %1").arg(r));
    w->txtValueLowerRange[1]->setText(before);
    // The other rows' texts must not narrow the list.
    w->rdoMatch[1]->setChecked(true);
    wdwShowValues *sv = openValues(w, 1);
    QCOMPARE(values(sv->lstValues), QStringList({"Ann", "Bob", "Cid", "Dan", "Eve", "O'Hara, Jr"}));
    for (int r : selection)
        sv->lstValues->topLevelItem(r)->setSelected(true);

    ShowValuesList *list = sv->lstValues;
    if (action == QLatin1String("use"))
        sv->cmdUseSelectedValues->click();
    else if (action == QLatin1String("cancel"))
        sv->cmdCancel->click();
    else if (action == QLatin1String("return"))
        QTest::keyClick(list, Qt::Key_Return);
    else if (action == QLatin1String("escape"))
        QTest::keyClick(list, Qt::Key_Escape);
    else if (action == QLatin1String("double-click"))
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    else if (action == QLatin1String("double-click below"))
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(50, list->viewport()->height() - 5));

    QCOMPARE(w->txtValueLowerRange[1]->text(), after);
    QCOMPARE(wdwShowValues::existing() == nullptr, closed);
    if (closed)
        QVERIFY(sv->isHidden());
    // Only the row that opened the window is written.
    for (int r : {0, 2, 3})
        QCOMPARE(w->txtValueLowerRange[r]->text(), QStringLiteral("row %1").arg(r));
}

void TestShowValues::blankValueIsKept()
{
    wdwMain *w = chooseTable(kSqlite, kItems);
    QVERIFY(w);
    w->txtValueLowerRange[2]->clear();
    wdwShowValues *sv = openValues(w, 2);
    // A value of blanks (which a text field can hold) is written so that it
    // reads back as itself, and the next one goes after it.
    sv->lstValues->clear();
    sv->lstValues->addValues({"  ", "Oslo", "Rome"});
    sv->lstValues->topLevelItem(0)->setSelected(true);
    sv->lstValues->topLevelItem(2)->setSelected(true);
    sv->cmdUseSelectedValues->click();
    QCOMPARE(w->txtValueLowerRange[2]->text(), QStringLiteral("\"  \", Rome"));
}

void TestShowValues::pickedValuesFindTheirRows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("ids");

    const QString korea = QStringLiteral("Korea, Republic of");
    const QString bonaire = QStringLiteral("Bonaire, Sint Eustatius and Saba");
    for (const QString &type : {kSqlite, kPg, kMy}) {
        const QByteArray t = type.toLatin1() + ", ";
        QTest::newRow(t + "one value with a comma") << type << kPlaces << "is" << QStringList{korea} << "\"" + korea + "\""
                                                    << QStringList{"1"};
        QTest::newRow(t + "two values with commas") << type << kPlaces << "is" << QStringList{bonaire, korea}
                                                    << "\"" + bonaire + "\", \"" + korea + "\"" << QStringList{"1", "5"};
        QTest::newRow(t + "one with a comma, one plain") << type << kPlaces << "is" << QStringList{bonaire, "Chad"}
                                                         << "\"" + bonaire + "\", Chad" << QStringList{"4", "5"};
        QTest::newRow(t + "is not") << type << kPlaces << "is not" << QStringList{korea} << "\"" + korea + "\""
                                    << QStringList{"2", "3", "4", "5", "6"};
        QTest::newRow(t + "a double quote and a comma") << type << kPlaces << "is" << QStringList{"Say \"hi\", Bob"}
                                                        << "\"Say \"\"hi\"\", Bob\"" << QStringList{"6"};
    }
    // Single precision as the list shows it: the rows the client gives for lat = cast(48.8667 as real) and the like.
    for (const QString &type : {kPg, kMy}) {
        const QByteArray t = type.toLatin1() + ", ";
        QTest::newRow(t + "single precision") << type << kCoords << "is" << QStringList{"48.8667"} << "48.8667"
                                              << QStringList{"1", "6"};
        QTest::newRow(t + "single precision, two values") << type << kCoords << "is" << QStringList{"-3.14159", "0.1"}
                                                          << "-3.14159, 0.1" << QStringList{"2", "4"};
        QTest::newRow(t + "single precision, is not") << type << kCoords << "is not" << QStringList{"48.8667"} << "48.8667"
                                                      << QStringList{"2", "3", "4", "5"};
        const QString large = type == kPg ? QStringLiteral("1e+10") : QStringLiteral("10000000000");
        QTest::newRow(t + "single precision, large") << type << kCoords << "is" << QStringList{large} << large
                                                     << QStringList{"5"};
    }
    // Money as PostgreSQL shows it: the rows psql gives for price = 9.00::money and the like.
    QTest::newRow("PostgreSQL, money") << kPg << kPrices << "is" << QStringList{"$9.00"} << "$9.00" << QStringList{"1", "4"};
    QTest::newRow("PostgreSQL, money with thousands") << kPg << kPrices << "is" << QStringList{"$1,000,000.00"}
                                                      << "\"$1,000,000.00\"" << QStringList{"2"};
    QTest::newRow("PostgreSQL, negative money") << kPg << kPrices << "is" << QStringList{"-$1,234.50"} << "\"-$1,234.50\""
                                                << QStringList{"3"};
    QTest::newRow("PostgreSQL, several money values") << kPg << kPrices << "is" << QStringList{"$9.00", "$1,000,000.00"}
                                                      << "$9.00, \"$1,000,000.00\"" << QStringList{"1", "2", "4"};
    QTest::newRow("PostgreSQL, money is not") << kPg << kPrices << "is not" << QStringList{"$9.00"} << "$9.00"
                                              << QStringList{"2", "3", "6"};
    // SQLite keeps '$1,000.00' as text in a money column: its pick finds the
    // row that shows it, and those holding the amount as a number. The
    // values are listed in the order of their amounts.
    QTest::newRow("SQLite, money kept as text") << kSqlite << kTextAmounts << "is" << QStringList{"$1,000.00"}
                                                << "\"$1,000.00\"" << QStringList{"1", "2"};
    QTest::newRow("SQLite, money kept as text, two values") << kSqlite << kTextAmounts << "is"
                                                            << QStringList{"$9.00", "$1,000.00"}
                                                            << "$9.00, \"$1,000.00\"" << QStringList{"1", "2", "3", "4"};
    QTest::newRow("SQLite, money kept as text, is not") << kSqlite << kTextAmounts << "is not" << QStringList{"$1,000.00"}
                                                        << "\"$1,000.00\"" << QStringList{"3", "4", "6"};
}

// Values picked in the list keep their identity in every statement built on
// the row: the rows the search finds, the ids the values list of id gives
// under Match ALL, the estimate's count and the explanation.
void TestShowValues::pickedValuesFindTheirRows()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, op);
    QFETCH(QStringList, picked);
    QFETCH(QString, written);
    QFETCH(QStringList, ids);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseTable(type, table);
    QVERIFY(w);
    MessageRecorder messages;
    const QString field = w->popCriteriaFieldNames[1]->currentText();
    setCriterion(w, 1, field, op, QString());

    wdwShowValues *sv = openValues(w, 1);
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
        sv->lstValues->topLevelItem(r)->setSelected(picked.contains(sv->lstValues->valueAt(r)));
    QCOMPARE(sv->lstValues->selectedItems().size(), picked.size());
    sv->cmdUseSelectedValues->click();
    deleteClosedWindows();
    QCOMPARE(w->txtValueLowerRange[1]->text(), written);

    sv = openValues(w, 0);
    QCOMPARE(values(sv->lstValues), ids);
    sv->cmdCancel->click();
    deleteClosedWindows();

    // MariaDB shows a float with 6 digits, SQLite a REAL with 15: the
    // explanation says the picked numbers are compared so.
    const QString note = type == kMy && table == kCoords   ? QStringLiteral(" (compared as shown, to 6 significant digits)")
                         : type == kSqlite && table == kTextAmounts ? QStringLiteral(" (compared as shown, to 15 significant digits)")
                                                                    : QString();
    const QString words = op == QLatin1String("is not") && picked.size() > 1 ? "is neither " + picked.join(" nor ")
                                                                              : op + " " + picked.join(" or ");
    verifyCountedDescribedFound(w, messages, field, ids, field + " " + words + note);
}

void TestShowValues::typedMoneyFindsItsRows_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("amounts"); // as psql takes them; empty: refused
    QTest::addColumn<QString>("words");       // the explanation's values

    auto add = [](const char *name, const QString &op, const QString &typed, const QStringList &amounts,
                  const QString &words = QString()) {
        QTest::newRow(name) << op << typed << amounts << (words.isEmpty() ? typed : words);
    };
    add("amount", "is", "$1,000.00", {"1000.00"});
    add("amount with cents", "is", "$5,102.43", {"5102.43"});
    add("amount, is not", "is not", "$1,000.00", {"1000.00"});
    add("grouped digits", "is", "1,000", {"1000"});
    add("negative grouped digits", "is", "-1,000", {"-1000"});
    add("another currency sign", "is", "\u00A3" "1,000.50", {"1000.50"});
    add("six groups", "is", "$1,000,000,000,000,000.00", {"1000000000000000.00"});
    add("parentheses", "is", "($1,234.50)", {"-1234.50"});
    add("quoted amounts", "is", R"("$1,000.00", "$5,102.43")", {"1000.00", "5102.43"}, "$1,000.00 or $5,102.43");
    add("amounts after a comma and a blank, is not", "is not", "$5, 102.43", {"5", "102.43"}, "neither $5 nor 102.43");
    for (const QString refused : {"$1,00", "$1,000,00", "$1,0000", "$1,,000", "1.000,00", "\u00A2" "50"})
        add(qPrintable("refused: " + refused), "is", refused, {});
}

// Money typed into a PostgreSQL money row as the program shows it: the
// search finds the rows psql gives for price = amount::money (or
// price <> amount::money), the estimate counts them and the explanation
// shows the text as typed. A text refused is refused alike by Search,
// Estimate and Explain, with the numeric message, and nothing runs.
void TestShowValues::typedMoneyFindsItsRows()
{
    QFETCH(QString, op);
    QFETCH(QString, typed);
    QFETCH(QStringList, amounts);
    QFETCH(QString, words);
    REQUIRE_DATABASE(kPg);

    QStringList ids;
    if (!amounts.isEmpty()) {
        DatabaseConnection psql;
        QVERIFY(openServer(psql, kPg));
        QStringList tests;
        for (const QString &a : amounts)
            tests << "price " + QString(op == QLatin1String("is") ? "=" : "<>") + " (" + a + ")::money";
        const auto rs = psql.SelectSQL("select id from " + kPgSchema + "." + kAmounts + " where "
                                       + tests.join(op == QLatin1String("is") ? " or " : " and ") + " order by id");
        QVERIFY2(rs->outcome(), qPrintable(rs->outcome().text));
        while (rs->NextRecord())
            ids << rs->getString(1);
        QVERIFY(!ids.isEmpty());
    }

    wdwMain *w = chooseTable(kPg, kAmounts);
    QVERIFY(w);
    MessageRecorder messages;
    setCriterion(w, 1, QStringLiteral("price"), op, typed);
    const QString after = words.startsWith(QLatin1String("neither ")) ? "is " + words : op + " " + words;
    verifyCountedDescribedFound(w, messages, QStringLiteral("price"), amounts.isEmpty() ? std::nullopt : std::optional(ids),
                                "price " + after);
}

void TestShowValues::numericRowsReadAsTheStatement_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");   // typed under "is" first
    QTest::addColumn<QStringList>("picks"); // then picked: the lower value, or the lower and upper bounds
    QTest::addColumn<QString>("op");      // then chosen
    QTest::addColumn<QString>("client");  // the same question in the client's words, %1 the table; empty: refused
    QTest::addColumn<QString>("words");   // the explanation's end

    const QString pgAmounts = kPgSchema + "." + kAmounts;
    // An operator that takes no value reads none: the text its hidden value field kept is not checked.
    QTest::newRow("hidden amount of is empty") << kPg << kAmounts << "price" << "$1,00" << QStringList() << "is empty"
                                               << "price is null" << "price is empty";
    QTest::newRow("hidden word of is not empty") << kPg << kAmounts << "price" << "abc" << QStringList() << "is not empty"
                                                 << "price is not null" << "price is not empty";
    QTest::newRow("MariaDB: hidden word of is empty") << kMy << kItems << "qty" << "abc" << QStringList() << "is empty"
                                                      << "qty is null" << "qty is empty";
    QTest::newRow("SQLite: hidden amount of is empty") << kSqlite << kItems << "qty" << "$1,00" << QStringList() << "is empty"
                                                       << "qty is null" << "qty is empty";
    // An amount picked (written in double quotes, for its comma) is one amount under every operator that takes one.
    for (const QString op : {">=", ">", "<", "<="})
        QTest::newRow(qPrintable("picked amount, " + op))
            << kPg << kAmounts << "price" << QString() << QStringList{"$1,000.00"} << op
            << "price " + op + " 1000.00::money" << "price " + op + " $1,000.00";
    QTest::newRow("picked amounts between") << kPg << kAmounts << "price" << QString() << QStringList{"-$1,000.00", "$5,102.43"}
                                            << "is between" << "price between (-1000.00)::money and 5102.43::money"
                                            << "price is between -$1,000.00 and $5,102.43";
    // MariaDB keeps 72 decimals after "0.": a number it would cut short is refused, as PostgreSQL reads it.
    const QString tiny = "0." + QString(72, QLatin1Char('0')) + "1";
    QTest::newRow("MariaDB: a fraction it would cut") << kMy << kItems << "qty" << tiny << QStringList() << "is" << QString()
                                                     << QString();
    QTest::newRow("MariaDB: the same, compared") << kMy << kItems << "qty" << tiny << QStringList() << ">=" << QString()
                                                 << QString();
    const QString kept = "0." + QString(71, QLatin1Char('0')) + "1";
    QTest::newRow("MariaDB: a fraction it keeps") << kMy << kItems << "qty" << kept << QStringList() << ">=" << "qty > 0"
                                                  << "qty >= " + kept;
    QTest::newRow("PostgreSQL reads the long fraction") << kPg << kItems << "qty" << tiny << QStringList() << "<="
                                                        << "qty <= 0" << "qty <= " + tiny;
}

// A numeric row as the user leaves it, with a text typed under "is", values
// picked in Show Values, then an operator chosen: Estimate counts, Explain
// describes and Search finds the rows the client gives for the same
// question; or, where the statement could not take the value as the
// database reads it, all three refuse with the numeric message.
void TestShowValues::numericRowsReadAsTheStatement()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, picks);
    QFETCH(QString, op);
    QFETCH(QString, client);
    QFETCH(QString, words);
    REQUIRE_DATABASE(type);

    QStringList ids;
    if (!client.isEmpty()) {
        DatabaseConnection conn;
        conn.setTarget(targetFor(type, m_file));
        QVERIFY(conn.Connect());
        const QString source = type == kPg ? kPgSchema + "." + table : table;
        const auto rs = conn.SelectSQL("select id from " + source + " where " + client + " order by id");
        QVERIFY2(rs->outcome(), qPrintable(rs->outcome().text));
        while (rs->NextRecord())
            ids << rs->getString(1);
    }

    wdwMain *w = chooseTable(type, table);
    QVERIFY(w);
    MessageRecorder messages;
    setCriterion(w, 1, field, QStringLiteral("is"), typed);
    // Each pick as the window makes it; the upper bound's is moved to its field.
    for (qsizetype p = picks.size() - 1; p >= 0; --p) {
        w->txtValueLowerRange[1]->clear();
        wdwShowValues *sv = openValues(w, 1);
        for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
            sv->lstValues->topLevelItem(r)->setSelected(sv->lstValues->valueAt(r) == picks.at(p));
        QCOMPARE(sv->lstValues->selectedItems().size(), 1);
        sv->cmdUseSelectedValues->click();
        deleteClosedWindows();
        if (p == 1)
            w->txtValueUpperRange[1]->setText(w->txtValueLowerRange[1]->text());
    }
    const int o = w->popOperators[1]->findText(op);
    QVERIFY(o >= 0);
    w->popOperators[1]->setCurrentIndex(o);
    QCOMPARE(w->txtValueLowerRange[1]->isHidden(), op.startsWith(QLatin1String("is ")) && op.endsWith(QLatin1String("empty")));
    verifyCountedDescribedFound(w, messages, field, client.isEmpty() ? std::nullopt : std::optional(ids), words);
}

void TestShowValues::eachShownTextListedOnce_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("pick"); // then picked under "is"; empty: none
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("SQLite REAL") << kSqlite << 1 << 0 << QStringList{"0.3", "1.5", "70.0"} << "70.0"
                                 << QStringList{"1", "2", "3"};
    QTest::newRow("SQLite NUMERIC, apart") << kSqlite << 2 << 0 << QStringList{"5", "1.0e+15", "1000000000000000"}
                                           << QString() << QStringList();
    // The cap counts the database's distinct values (0.3 twice, then 1.5).
    QTest::newRow("SQLite, row cap") << kSqlite << 1 << 3 << QStringList{"0.3", "1.5"} << QString() << QStringList();
    QTest::newRow("MySQL float") << kMy << 1 << 0 << QStringList{"0.3", "1", "1.5"} << "1" << QStringList{"1", "2", "3"};
    QTest::newRow("MySQL double(10,4)") << kMy << 2 << 0 << QStringList{"-0.1235", "2.5000"} << QString()
                                        << QStringList();
    // PostgreSQL shows every stored number apart.
    QTest::newRow("PostgreSQL real") << kPg << 1 << 0 << QStringList{"0.3", "0.99999994", "1", "1.0000001", "1.5"} << "1"
                                     << QStringList{"2"};
    QTest::newRow("PostgreSQL numeric") << kPg << 2 << 0 << QStringList{"-0.1235", "-0.123456", "2.5"} << QString()
                                        << QStringList();
}

// Show Values lists each text the client shows once, in the database's
// order, and a pick of it finds every row shown as it.
void TestShowValues::eachShownTextListedOnce()
{
    QFETCH(QString, type);
    QFETCH(int, row);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);
    QFETCH(QString, pick);
    QFETCH(QStringList, ids);
    REQUIRE_DATABASE(type);
    wdwMain *w = chooseTable(type, kShown);
    QVERIFY(w);
    if (limit > 0)
        App::instance()->QueryLimit = limit;
    MessageRecorder messages;
    const QString field = w->popCriteriaFieldNames[row]->currentText();
    setCriterion(w, row, field, QStringLiteral("is"), QString());

    wdwShowValues *sv = openValues(w, row);
    QCOMPARE(values(sv->lstValues), expected);
    if (pick.isEmpty())
        return;
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r)
        sv->lstValues->topLevelItem(r)->setSelected(sv->lstValues->valueAt(r) == pick);
    sv->cmdUseSelectedValues->click();
    deleteClosedWindows();
    QCOMPARE(w->txtValueLowerRange[row]->text(), pick);
    w->cmdSearch->click();
    QVERIFY(QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 60000));
    QCOMPARE(messages.messages.size(), 0);
    QCOMPARE(foundIds(w), ids);
    w->EndSearch();
}

MAINWINDOW_TEST_MAIN(TestShowValues)
#include "tst_showvalues.moc"
