// Searches through the main window on columns whose type needs care: a
// PostgreSQL timestamp without time zone is a date like one with a time
// zone, a SQLite column declared without a type (a view's computed column)
// finds the rows sqlite3 gives, a single-precision column finds the rows
// its client gives for the number cast to the column's type, every
// number a column of approximate numbers lists is found by its pick, the
// cells of a SQLite file made by a CSV import are judged by what they show,
// a whole number typed with an exponent is that number, and a long list
// costs about what "in" costs. Names of this program start with "colt_"; on
// the server they carry the run's tag.
#include "mainwindow/MainWindowTestSupport.h"

#include "core/results/DisplayResultsThread.h"
#include "core/results/CommaSeparatedWriter.h"
#include "core/results/ResultsModel.h"
#include "datefield/DateFieldZRN.h"
#include "results/ResultsList.h"
#include "results/ShowValuesList.h"
#include "results/wdwShowValues.h"
#include "core/querybuilder/QueryBuilder.h"
#include "core/querybuilder/ValueList.h"
#include "core/searchform/SearchChecks.h"
#include "ui/ResultsView.h"
#include "ui/SearchFormLists.h"
#include "platform/ShownNumbers.h"
#include "testsupport/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace MainWindowTest;
using namespace TestSupport;

namespace {

const QString kPg = QStringLiteral("PostgreSQL");
const QString kSqlite = QStringLiteral("SQLite");
const QString kMy = QStringLiteral("MySQL");
const QString kPgSchema = uniqueName(QStringLiteral("colt"));
const QString kEvents = QStringLiteral("colt_events");
const QString kCoords = QStringLiteral("colt_coords");
const QString kMyCoords = uniqueName(kCoords);
// lat single precision, dbl double; 48.8667 shows as typed, 48.86671 is the
// next value a search must tell apart from it.
const char *const kCoordsColumns = " (id integer, lat %1, dbl double precision)";
const char *const kCoordsRows =
    " values (1, 48.8667, 48.8667), (2, 0.1, 0.1), (3, 1e10, 1e10), (4, -3.14159, -3.14159), "
    "(5, 48.86671, 48.86671), (6, -0.1, -0.1), (7, null, null)";

// Approximate numbers of every kind's columns below: magnitudes from 1e-20
// to 1e20, both signs, 6 to 17 significant digits, drawn the same each run;
// and numbers shown alike (0.3 and 0.30000000000000004 by SQLite, 48.8667
// and 48.86671 by MariaDB's float), at a power of ten, at a tie of the
// shown digits, and integers.
const QString kShown = QStringLiteral("colt_shown");
const QString kMyShown = uniqueName(kShown);
QStringList shownNumbers()
{
    QStringList out{"0.3", "0.30000000000000004", "0.1", "70.33333333333333", "70.5", "70", "-70.5", "99999.95",
                    "99999.96", "100000.5", "100001.5", "16777217", "1234565", "48.8667", "48.86671", "-25.850045",
                    "-25.85", "1.0000000000000002", "2.5", "-2.5", "1e-7", "123456789012345", "1e15", "0"};
    quint64 state = 20260614;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    };
    for (int i = 0; i < 300; ++i) {
        const int digits = 6 + i % 12;
        QString mantissa = QString::number(1 + next() % 9);
        for (int d = 1; d < digits; ++d)
            mantissa += QString::number(next() % 10);
        const int exponent = int(next() % 41) - 20;
        const QString sign = next() % 2 ? QStringLiteral("-") : QString();
        out << sign + mantissa.left(1) + "." + mantissa.mid(1) + "e" + QString::number(exponent);
    }
    return out;
}

// Numbers only a SQLite file's columns take: REALs shown as integers (70.0
// for 69.99999999999999 and 70.00000000000001, 57.0 for 0.57*100, below
// 57), the largest double (shown 1.79769313486232e+308, above it) and
// values below 1e-290, where SQLite reads some long texts as a neighbour:
// runs of adjacent doubles there, so that each shown text's least and
// greatest double are held. SQLite reads no text as some of these doubles;
// it computes them exactly as products by powers of two.
QString exactly(double v)
{
    return "(" + QString::number(std::ldexp(v, 1000), 'g', 17) + "*3.0549363634996047e-151*3.0549363634996047e-151)";
}

QStringList sqliteNumbers()
{
    QStringList out{"69.99999999999999", "70.00000000000001", "0.57*100", "57", "999.9999999999999", "1000.0000000000001",
                    "1000", "-1000.0000000000001", "-1000", "12.5", "12.500000000000002", "1e300", "1e300*(1+2e-16)",
                    "123456789012345", "123456789012345.02", "1000000000000001", "1000000000000001.0",
                    "1.7976931348623157e308", "-1.7976931348623157e308", "1.7976931348623155e308",
                    "5.6844650578450256e-303", "4.9406564584124654e-324", "2.2250738585072014e-308",
                    "-2.2250738585072009e-308"};
    quint64 state = 20260615;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    };
    for (int i = 0; i < 40; ++i) {
        QString mantissa = QString::number(1 + next() % 9);
        for (int d = 1; d < 17; ++d)
            mantissa += QString::number(next() % 10);
        out << (next() % 2 ? "-" : "") + mantissa.left(1) + "." + mantissa.mid(1) + "e" + QString::number(-290 - int(next() % 34));
    }
    for (int i = 0; i < 12; ++i) {
        double v = std::ldexp(1 + next() / 4294967296.0, -1070 + int(next() % 100)) * (i % 2 ? -1 : 1);
        if (i == 0)
            v = 5.6844650578450256e-303;
        for (int k = 0; k < 12; ++k, v = std::nextafter(v, 0.0))
            out << exactly(v);
    }
    return out;
}

// A table as a CSV import into SQLite leaves it (sqlite3's own .import):
// an empty field of a number or money column is the text '' (or the blanks
// it held), an amount the text it was written in, in a money column and in
// any other number column alike, a word stays a word, a number beyond a
// double infinity (shown Inf); one row was added without values (NULL), one
// by a program that binds bytes (blobs, shown as their text).
const QString kSales = QStringLiteral("colt_sales");
const char *const kSalesCsv = "1,12.5,3,12.5,\"$1,000.00\"\n"
                              "2,,,,\n"
                              "3,70.0,70,70,$250.50\n"
                              "5,5.0,5,5,-$20.00\n"
                              "6,  ,  ,  ,  \n"
                              "7,abc,abc,abc,abc\n"
                              "8,0.30000000000000004,-7,1e3,$0.30\n"
                              "9,-3.25,0,0.5,500\n"
                              "10,\t,\t,\t,\t\n"
                              "11,5,12,-0.25,($5.00)\n"
                              "12,\"$1,000.00\",$250.50,-$20.00,\"$12,345.67\"\n"
                              "13,$250.50,-$20.00,\"$12,345.67\",$9.50\n"
                              "14,1e400,-1e400,1e400,-1e400\n";

// The number a cell shows as its reader takes it: money by its amount
// ("-$20.00" is -20, "($5.00)" -5), a long double holding every integer of
// 64 bits and every double exactly; nothing for a blank or a text that is no number.
std::optional<long double> readShown(const QString &text, bool money)
{
    QString t = text.trimmed();
    if (t == QLatin1String("Inf") || t == QLatin1String("-Inf"))
        return t.startsWith(QLatin1Char('-')) ? -HUGE_VALL : HUGE_VALL;
    bool negative = false;
    if (money) {
        if (t.startsWith(QLatin1Char('(')) && t.endsWith(QLatin1Char(')'))) {
            negative = true;
            t = t.mid(1, t.size() - 2);
        }
        if (t.startsWith(QLatin1Char('-'))) {
            negative = !negative;
            t.remove(0, 1);
        }
        t.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    }
    static const QRegularExpression number(QStringLiteral("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    const long double v = std::strtold(t.toLatin1().constData(), nullptr);
    return negative ? -v : v;
}

// Whole numbers beyond a double's 53 bits, in SQLite's INTEGER and NUMERIC
// and MariaDB's bigint columns, and typed forms of them with their value.
const QString kWhole = QStringLiteral("colt_whole");
const QString kMyWhole = uniqueName(kWhole);
struct TypedWhole {
    const char *typed;
    const char *value;
};
const TypedWhole kTypedWholes[] = {
    {"9007199254740993.0", "9007199254740993"},   {"9.007199254740993e15", "9007199254740993"},
    {"90071992547409930e-1", "9007199254740993"}, {"9007199254740993", "9007199254740993"},
    {"-9.007199254740993E+15", "-9007199254740993"}, {"9.007199254740994e15", "9007199254740994"},
    {"1.8446744073709551614e19", "18446744073709551614"},
};

// 100,000 rows of numbers without an index, for lists of 1,000 values.
const QString kMany = QStringLiteral("colt_many");
const QString kMyMany = uniqueName(kMany);
constexpr int kManyRows = 100000;

// Numbers of a MariaDB double(10,4) and float(10,4): values with more
// decimals than the column keeps, which it rounds in double arithmetic
// (-0.123456 is kept as -0.12350000000000007, shown -0.1235).
const QString kMyScaled = uniqueName(QStringLiteral("colt_scaled"));
// A view computing a gross price from them: MariaDB types it double(21,4)
// but keeps the products unrounded (112.54125 shown 112.5413).
const QString kMyScaledView = uniqueName(QStringLiteral("colt_gross"));
QStringList scaledNumbers()
{
    QStringList out{"-0.123456", "2.5", "-0.1235", "1.00005", "1.00015", "0", "99999.99994", "-99999.9999", "0.00005"};
    quint64 state = 20260616;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    };
    for (int i = 0; i < 200; ++i) {
        const int digits = 1 + int(next() % 5);
        QString whole = QString::number(next() % 100000).left(digits);
        QString fraction;
        for (int d = 0; d < 4 + int(next() % 4); ++d)
            fraction += QString::number(next() % 10);
        out << (next() % 2 ? "-" : "") + whole + "." + fraction;
    }
    return out;
}

// The number a shown text stands for, beyond the largest double as infinity.
double numberOf(const QString &text)
{
    return std::strtod(text.toLatin1().constData(), nullptr);
}

// The text in another notation: "0.3" as "0.30e0", "-70" as "-0.700e2", as typed.
QString otherNotation(const QString &text)
{
    QString digits;
    int point = 0;
    bool seenPoint = false;
    bool leading = true;
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString mantissa = e < 0 ? text : text.left(e);
    for (QChar c : mantissa) {
        if (c == QLatin1Char('.')) {
            seenPoint = true;
        } else if (c.isDigit()) {
            if (leading && c == QLatin1Char('0')) {
                if (seenPoint)
                    --point;
                continue;
            }
            leading = false;
            digits += c;
            if (!seenPoint)
                ++point;
        }
    }
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    if (digits.isEmpty())
        return text;
    point += e < 0 ? 0 : text.mid(e + 1).toInt();
    return (text.startsWith(QLatin1Char('-')) ? "-0." : "0.") + digits + "0e" + QString::number(point);
}

// The significant digits of a number's text, zeros around them left out.
int significantDigits(const QString &text)
{
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    QString digits = e < 0 ? text : text.left(e);
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return int(digits.size());
}

// A number as money is shown: "$1,000.5" for 1000.5; the text itself where
// it has an exponent.
QString moneyForm(const QString &text)
{
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return text;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString unsigned_ = negative ? text.mid(1) : text;
    const qsizetype point = unsigned_.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? unsigned_ : unsigned_.left(point);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    return (negative ? "-$" : "$") + whole + (point < 0 ? QString() : unsigned_.mid(point));
}

QList<int> sortedIds(const QStringList &texts)
{
    QList<int> ids;
    for (const QString &t : texts)
        ids << t.toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void choose(QComboBox *list, const QString &text)
{
    const int i = list->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    list->setCurrentIndex(i);
}

// Presses Search and waits for the fill; the ids of the rows found, in order.
QList<int> searchIds(wdwMain *w)
{
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    if (!QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 60000))
        return {-1};
    return sortedIds(resultsColumn(w, 0));
}

SimpleDate dateOf(const QString &iso)
{
    const QDate d = QDate::fromString(iso, Qt::ISODate);
    return SimpleDate{d.year(), d.month(), d.day()};
}

// What Show Values lists for criteria row 0, and what a pick of all of it
// writes into the row: each value as the list writes it, in list order.
struct Listing {
    QStringList values;
    QString pickedAll;
};
Listing showValues(wdwMain *w)
{
    Listing out;
    w->txtValueLowerRange[0]->clear();
    w->ShowValuesCalendarFieldIndex = 0;
    wdwShowValues *sv = wdwShowValues::instance(w->showValuesSource());
    // A wait that never ends lists nothing, which the callers refuse.
    if (!TestSupport::waitsEnd())
        return out;
    sv->show();
    for (int r = 0; r < sv->lstValues->topLevelItemCount(); ++r) {
        out.values << sv->lstValues->valueAt(r);
        sv->lstValues->topLevelItem(r)->setSelected(true);
    }
    (out.values.isEmpty() ? sv->cmdCancel : sv->cmdUseSelectedValues)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    out.pickedAll = w->txtValueLowerRange[0]->text();
    w->txtValueLowerRange[0]->clear();
    return out;
}

// Every row's id and the text its field shows, after a search of the whole table.
struct ShownCell {
    int id;
    QString text;
};
QList<ShownCell> shownCells(wdwMain *w, const QString &field)
{
    QList<ShownCell> out;
    w->tabQuerySearch->setCurrentIndex(wdwMain::PageCriteria);
    w->cmdSearch->click();
    if (!QTest::qWaitFor([w] { return w->DRT() && w->DRT()->isFinished(); }, 60000))
        return out;
    const int column = int(resultsModel(w)->headings().indexOf(field));
    for (int r = 0; column > 0 && r < resultsModel(w)->rowCount(); ++r)
        out << ShownCell{resultsModel(w)->cellText(r, 0).toInt(), resultsModel(w)->cellText(r, column)};
    w->EndSearch();
    return out;
}

// The condition the search sends for row 0 of the form with that operator
// and those values; one that adds nothing finds no row.
QString conditionOf(FormState form, const QString &op, const QString &lower, const QString &upper = QString())
{
    form.rows[0].op = op;
    form.rows[0].lowerText = lower;
    form.rows[0].upperText = upper;
    if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::criteriaRefusal(form))
        qWarning("refused: %s", qPrintable(refused->text));
    const QString where = QueryBuilder::generate(form).whereClause;
    return where.startsWith(QLatin1String(" where ")) ? "(" + where.mid(7) + ")" : QStringLiteral("(1=0)");
}

// A condition and the ids of the rows it must find.
struct Case {
    QString what;
    QString condition;
    QList<int> ids;
};
// What the conditions find that they should not (wrong) and what they miss,
// counted by the database in a few statements.
struct Tally {
    int wrong = 0;
    int missing = 0;
    QStringList failures;
};
Tally countCases(DatabaseConnection &conn, const QString &source, const QList<Case> &cases)
{
    Tally t;
    constexpr qsizetype batch = 100;
    for (qsizetype from = 0; from < cases.size(); from += batch) {
        const QList<Case> part = cases.mid(from, batch);
        QStringList sums;
        for (const Case &c : part) {
            QStringList idTexts{"0"};
            for (int id : c.ids)
                idTexts << QString::number(id);
            sums << "sum(case when " + c.condition + " then 1 else 0 end)"
                 << "sum(case when " + c.condition + " and id in (" + idTexts.join(',') + ") then 1 else 0 end)";
        }
        auto rs = conn.SelectSQL("select " + sums.join(", ") + " from " + source);
        if (!rs->NextRecord()) {
            t.failures << part.first().what + ": " + rs->outcome().text;
            continue;
        }
        for (qsizetype k = 0; k < part.size(); ++k) {
            const int found = rs->getString(int(2 * k + 1)).toInt();
            const int right = rs->getString(int(2 * k + 2)).toInt();
            const int expected = int(part.at(k).ids.size());
            if (found != right || right != expected) {
                t.wrong += found - right;
                t.missing += expected - right;
                t.failures << QStringLiteral("%1: %2 wrong, %3 missing").arg(part.at(k).what).arg(found - right).arg(expected - right);
            }
        }
    }
    return t;
}

} // namespace

class TestColumnTypes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void postgresTimestampIsADate_data();
    void postgresTimestampIsADate();
    void postgresTimestampShowsSortsAndExports();
    void sqliteUntypedColumns_data();
    void sqliteUntypedColumns();
    void singlePrecisionFindsShownValues_data();
    void singlePrecisionFindsShownValues();
    void shownNumbersFindTheirRows_data();
    void shownNumbersFindTheirRows();
    void sqliteCellsAsShown_data();
    void sqliteCellsAsShown();
    void sqliteNumbersSortByWhatTheyShow_data() { sqliteCellsAsShown_data(); }
    void sqliteNumbersSortByWhatTheyShow();
    void wholeNumbersCompareWhole_data();
    void wholeNumbersCompareWhole();
    void longListsCostAboutOneIn_data();
    void longListsCostAboutOneIn();

private:
    QList<int> psqlIds(const QString &condition);
    QList<int> clientIds(const QString &type, const QString &table, const QString &condition);

    QTemporaryDir m_dir;
    QString m_file;
    QString m_shownFile;
    QString m_csvFile;
    QString m_manyFile;
    bool m_pg = false;
    bool m_my = false;
};

void TestColumnTypes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("colt.sqlite"));
    // The view's columns: dbl integers, rl reals (shown 4.0), nm texts; u
    // holds each row's own type (4, 4.0, '4', 'abc', 2.5).
    QVERIFY(writeSqliteFile(m_file, {
        "create table colt_stock (id integer, qty integer, price real, u, name text)",
        "insert into colt_stock values (1, 2, 2.0, 4, '4'), (2, 4, 4.5, 4.0, 'abc'), (3, 3, 2.0, '4', '4.0'), "
        "(4, null, null, null, null), (5, 1, 0.5, 'abc', 'x'), (6, 0, 1.25, 2.5, '2.5')",
        "create view colt_view as select id, qty * 2 as dbl, price * 2 as rl, name || '' as nm, u from colt_stock",
    }));
    if (serverConfigured(kPg)) {
        // happened and zoned hold the same moments; the days around today are the database's own.
        const QString t = kPgSchema + QLatin1Char('.') + kEvents;
        QVERIFY(m_pg = runOn(kPg, QString(), {
            "create schema " + kPgSchema,
            "create table " + t + " (id integer, label varchar(20), happened timestamp, zoned timestamp with time zone, "
                                  "lasted time, tag uuid, doc jsonb)",
            "insert into " + t + " (id, label, happened) values (1, 'L1', '2000-02-29 10:00:00'), "
                "(2, 'L2', '2000-03-01 00:00:00'), (3, 'L3', '1999-12-31 23:59:59'), (4, 'L4', current_date), "
                "(5, 'L5', current_date - 1 + time '12:00'), (6, 'L6', current_date + 1 + time '23:59:59'), (7, 'L7', null)",
            "update " + t + " set zoned = happened",
            "create table " + kPgSchema + "." + kCoords + QString::fromLatin1(kCoordsColumns).arg("real"),
            "insert into " + kPgSchema + "." + kCoords + kCoordsRows,
        }));
    }
    if (serverConfigured(kMy))
        QVERIFY(m_my = runOn(kMy, QString(), {"create table " + kMyCoords + QString::fromLatin1(kCoordsColumns).arg("float"),
                                             "insert into " + kMyCoords + kCoordsRows}));

    m_csvFile = m_dir.filePath(QStringLiteral("colt_sales.sqlite"));
    {
        const QString csv = m_dir.filePath(QStringLiteral("colt_sales.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(kSalesCsv) > 0);
        f.close();
        QProcess sqlite3;
        sqlite3.start(QStringLiteral("sqlite3"),
                      {m_csvFile, "create table " + kSales + " (id integer, amount real, qty integer, size numeric, price money)",
                       ".import --csv " + csv + " " + kSales, "insert into " + kSales + " (id) values (4)",
                       "insert into " + kSales + " values (15, x'3132', x'3132', x'', x'2435')"});
        QVERIFY2(sqlite3.waitForFinished(30000) && sqlite3.exitCode() == 0, sqlite3.readAllStandardError().constData());
    }
    const QString wholes = "(1, 9007199254740992, 9007199254740992), (2, 9007199254740993, 9007199254740993), "
                           "(3, 9007199254740994, 9007199254740994), (4, -9007199254740993, 18446744073709551614), "
                           "(5, 1, 18446744073709551615), (6, null, null)";
    QVERIFY(writeSqliteFile(m_file, {"create table " + kWhole + " (id integer, i integer, n numeric)",
                                     "insert into " + kWhole + " values " + QString(wholes).replace("18446744073709551614", "-9007199254740993")
                                         .replace("18446744073709551615", "1")}));
    m_manyFile = m_dir.filePath(QStringLiteral("colt_many.sqlite"));
    QVERIFY(writeSqliteFile(m_manyFile, {"create table " + kMany + " (id integer, i integer, r real)",
                                         "insert into " + kMany + " with recursive s(x) as (select 1 union all select x + 1 "
                                         "from s where x < " + QString::number(kManyRows) + ") select x, x * 7919 % 1000000, "
                                         "(x * 13 % 100000) / 100.0 from s"}));
    if (m_my)
        QVERIFY(runOn(kMy, QString(), {"create table " + kMyWhole + " (id integer, b bigint, u bigint unsigned)",
                                       "insert into " + kMyWhole + " values " + wholes,
                                       "create table " + kMyMany + " (id integer, d double(10,2), f float)",
                                       "insert into " + kMyMany + " select seq, (seq * 13 % 100000) / 100.0, "
                                       "(seq * 13 % 100000) / 100.0 from seq_1_to_" + QString::number(kManyRows)}));

    // The approximate numbers: SQLite's REAL, NUMERIC and untyped columns
    // (NUMERIC keeps an integral number as INTEGER), PostgreSQL's real and
    // double precision, MariaDB's float and double.
    QStringList fileRows;
    QStringList serverRows;
    int id = 0;
    for (const QString &n : shownNumbers()) {
        fileRows << QStringLiteral("(%1, %2, %2, %2, %2, %2)").arg(++id).arg(n);
        serverRows << QStringLiteral("(%1, %2, %2)").arg(id).arg(n);
    }
    serverRows << QStringLiteral("(%1, null, null)").arg(++id);
    for (const QString &n : sqliteNumbers())
        fileRows << QStringLiteral("(%1, %2, %2, %2, %2, %2)").arg(++id).arg(n);
    fileRows << QStringLiteral("(%1, null, null, null, null, null)").arg(++id);
    m_shownFile = m_dir.filePath(QStringLiteral("colt_shown.sqlite"));
    QVERIFY(writeSqliteFile(m_shownFile, {"create table " + kShown + " (id integer, r real, n numeric, i integer, m money, u)",
                                          "insert into " + kShown + " values " + fileRows.join(", ")}));
    if (m_pg)
        QVERIFY(runOn(kPg, QString(), {"create table " + kPgSchema + "." + kShown + " (id integer, f real, d double precision)",
                                       "insert into " + kPgSchema + "." + kShown + " values " + serverRows.join(", ")}));
    if (m_my) {
        QVERIFY(runOn(kMy, QString(), {"create table " + kMyShown + " (id integer, f float, d double)",
                                       "insert into " + kMyShown + " values " + serverRows.join(", ")}));
        QStringList scaledRows;
        for (const QString &n : scaledNumbers())
            scaledRows << QStringLiteral("(%1, %2, %2)").arg(scaledRows.size() + 1).arg(n);
        scaledRows << QStringLiteral("(%1, null, null)").arg(scaledRows.size() + 1);
        QVERIFY(runOn(kMy, QString(), {"create table " + kMyScaled + " (id integer, ds double(10,4), fs float(10,4))",
                                       "insert into " + kMyScaled + " values " + scaledRows.join(", "),
                                       "create view " + kMyScaledView + " as select id, ds * 1.5 as g, ds * 1.1 as h, "
                                           "ds * 1.07 as k from " + kMyScaled}));
    }
}

void TestColumnTypes::cleanupTestCase()
{
    if (m_pg)
        runOn(kPg, QString(), {"drop schema if exists " + kPgSchema + " cascade"});
    if (m_my)
        runOn(kMy, QString(), {"drop table if exists " + kMyCoords, "drop table if exists " + kMyShown,
                               "drop view if exists " + kMyScaledView, "drop table if exists " + kMyScaled,
                               "drop table if exists " + kMyWhole,
                               "drop table if exists " + kMyMany});
}

void TestColumnTypes::cleanup()
{
    if (wdwMain *w = wdwMain::existing())
        w->EndSearch();
}

// The ids psql gives for a condition on the events table.
QList<int> TestColumnTypes::psqlIds(const QString &condition)
{
    return clientIds(kPg, kPgSchema + "." + kEvents, condition);
}

void TestColumnTypes::postgresTimestampIsADate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("psql"); // the same question as psql is asked it; %1 the column

    struct Case {
        const char *name, *op, *lower, *upper, *period, *psql;
    };
    const Case cases[] = {
        {"is", "is", "2000-02-29", "", "", "%1::date = date '2000-02-29'"},
        {"is not", "is not", "2000-02-29", "", "", "%1::date <> date '2000-02-29'"},
        {"is before", "is before", "2000-03-01", "", "", "%1 < date '2000-03-01'"},
        {"is after", "is after", "2000-02-29", "", "", "%1 >= date '2000-03-01'"},
        {"is between", "is between", "1999-12-31", "2000-02-29", "", "%1 >= date '1999-12-31' and %1 < date '2000-03-01'"},
        {"is yesterday", "is yesterday", "", "", "", "%1::date = current_date - 1"},
        {"is today", "is today", "", "", "", "%1::date = current_date"},
        {"is tomorrow", "is tomorrow", "", "", "", "%1::date = current_date + 1"},
        {"is within this week", "is within", "", "", "this week", "date_trunc('week', %1) = date_trunc('week', current_date)"},
        {"is within this month", "is within", "", "", "this month", "date_trunc('month', %1) = date_trunc('month', current_date)"},
        {"is empty", "is empty", "", "", "", "%1 is null"},
    };
    for (const QString field : {"happened", "zoned"})
        for (const Case &c : cases)
            QTest::newRow(qPrintable(field + ": " + c.name)) << field << c.op << c.lower << c.upper << c.period << c.psql;
}

// A plain timestamp is offered as a date, is searched with fixed and
// relative dates, and finds the rows psql gives, as a timestamp with a time
// zone does.
void TestColumnTypes::postgresTimestampIsADate()
{
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, period);
    QFETCH(QString, psql);
    REQUIRE_SERVER(kPg);
    MessageRecorder messages;
    wdwMain *w = openTable(kPg, kEvents, QString(), kPgSchema);
    QVERIFY(w);

    // Offered in criteria as a date, in the display list and among the sort fields; time, uuid and jsonb are not.
    QComboBox *fields = w->popCriteriaFieldNames[0];
    for (const QString left : {"lasted", "tag", "doc"})
        QCOMPARE(fields->findText(left), -1);
    choose(fields, field);
    QCOMPARE(fields->currentData().toInt(), 8);
    QCOMPARE(w->ColumnType(field), QStringLiteral("Date/Time"));
    QVERIFY(rowNamed(w->lstAvailableSortFields, field));

    choose(w->popOperators[0], op);
    if (!lower.isEmpty())
        w->dtcValueLowerRange[0]->SetCurrentDate(dateOf(lower));
    if (!upper.isEmpty())
        w->dtcValueUpperRange[0]->SetCurrentDate(dateOf(upper));
    if (!period.isEmpty())
        choose(w->popValues[0], period);

    const QList<int> expected = psqlIds(psql.arg(field));
    QVERIFY(!expected.isEmpty() && expected.first() > 0);
    QCOMPARE(searchIds(w), expected);
    QVERIFY(messages.messages.isEmpty());
}

// The timestamp's text reaches the list, sorts by date and time, and exports bare.
void TestColumnTypes::postgresTimestampShowsSortsAndExports()
{
    REQUIRE_SERVER(kPg);
    MessageRecorder messages;
    wdwMain *w = openTable(kPg, kEvents, QString(), kPgSchema);
    QVERIFY(w);
    QCOMPARE(searchIds(w), QList<int>({1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(resultsModel(w)->headings(), QStringList({"id", "label", "happened", "zoned"}));
    const int first = resultsColumn(w, 0).indexOf(QStringLiteral("1"));
    QCOMPARE(resultsModel(w)->cellText(first, 2), QStringLiteral("2000-02-29 10:00:00"));

    // Ascending: the empty cell, then by date and time.
    QHeaderView *h = w->lstResults->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
    QCOMPARE(h->sortIndicatorSection(), 2);
    QCOMPARE(resultsColumn(w, 0), QStringList({"7", "3", "1", "2", "5", "4", "6"}));

    const QString file = m_dir.filePath(QStringLiteral("colt.csv"));
    const CommaSeparatedWriter writer(true, [w](const QString &heading) { return w->ColumnType(heading); });
    QCOMPARE(writer.write(file, resultsModel(w)).code, ResultOk);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("id,label,happened,zoned"));
    QVERIFY2(lines.value(3).startsWith(QStringLiteral("1,\"L1\",2000-02-29 10:00:00,2000-02-29 10:00:00")), qPrintable(lines.value(3)));
    QVERIFY(messages.messages.isEmpty());
}

void TestColumnTypes::sqliteUntypedColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("untyped");
    QTest::addColumn<QList<int>>("ids");

    // A value finds the rows that show it, and a number also those equal to
    // it as sqlite3 answers "x = 4": rl 4.0 for 4, u's 4 and 4.0 for 4.
    QTest::newRow("computed integer") << "colt_view" << "dbl" << "is" << "4" << true << QList<int>{1};
    QTest::newRow("computed integers, a list") << "colt_view" << "dbl" << "is" << "4, 8" << true << QList<int>{1, 2};
    QTest::newRow("computed integer, is not") << "colt_view" << "dbl" << "is not" << "4" << true << QList<int>{2, 3, 5, 6};
    QTest::newRow("computed real as shown") << "colt_view" << "rl" << "is" << "4.0" << true << QList<int>{1, 3};
    QTest::newRow("computed real as a number") << "colt_view" << "rl" << "is" << "4" << true << QList<int>{1, 3};
    QTest::newRow("computed real, is not") << "colt_view" << "rl" << "is not" << "2.5, 9.0" << true << QList<int>{1, 3, 5};
    QTest::newRow("computed text") << "colt_view" << "nm" << "is" << "4, x" << true << QList<int>{1, 5};
    QTest::newRow("computed text, is not") << "colt_view" << "nm" << "is not" << "abc" << true << QList<int>{1, 3, 5, 6};
    QTest::newRow("untyped column") << "colt_stock" << "u" << "is" << "4" << true << QList<int>{1, 2, 3};
    QTest::newRow("untyped column, text") << "colt_stock" << "u" << "is" << "abc" << true << QList<int>{5};
    QTest::newRow("untyped column, is not") << "colt_stock" << "u" << "is not" << "4, abc" << true << QList<int>{6};
    // Declared columns as before: text compares as text, numbers as numbers.
    QTest::newRow("declared text") << "colt_stock" << "name" << "is" << "4" << false << QList<int>{1};
    QTest::newRow("declared integer") << "colt_stock" << "qty" << "is" << "2, 4" << false << QList<int>{1, 2};
}

void TestColumnTypes::sqliteUntypedColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(bool, untyped);
    QFETCH(QList<int>, ids);
    MessageRecorder messages;
    wdwMain *w = openTable(kSqlite, table, m_file, QString());
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    QCOMPARE(w->popCriteriaFieldNames[0]->currentData(SearchForm::UntypedFieldRole).toBool(), untyped);
    choose(w->popOperators[0], op);
    w->txtValueLowerRange[0]->setText(value);
    QCOMPARE(searchIds(w), ids);
    QVERIFY(messages.messages.isEmpty());
}

// The ids the server gives for a condition, asked over a plain connection.
QList<int> TestColumnTypes::clientIds(const QString &type, const QString &table, const QString &condition)
{
    DatabaseConnection conn;
    if (!openServer(conn, type))
        return {-1};
    auto rs = conn.SelectSQL("select id from " + table + " where " + condition);
    if (!rs->outcome())
        return {-1};
    QStringList ids;
    while (rs->NextRecord())
        ids << rs->getString(1);
    return sortedIds(ids);
}

void TestColumnTypes::singlePrecisionFindsShownValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("client"); // the same question in the client's words; %1 the column, %2 its type

    // PostgreSQL shows a real so that it reads back as one: the client
    // compares the number cast to real. MariaDB shows a float with 6 digits
    // (48.86671 as 48.8667): the client compares the number it shows,
    // cast(cast(%1 as char) as double), which is what the list shows.
    struct Case {
        const char *name, *field, *op, *lower, *upper, *postgres, *mariaDb;
    };
    const Case cases[] = {
        {"is", "lat", "is", "48.8667", "", "%1 = cast(48.8667 as %2)", "%3 = 48.8667"},
        {"is, a list", "lat", "is", "48.8667, 0.1, -3.14159", "",
         "%1 in (cast(48.8667 as %2), cast(0.1 as %2), cast(-3.14159 as %2))", "%3 in (48.8667, 0.1, -3.14159)"},
        {"is not", "lat", "is not", "48.8667, -0.1", "", "%1 not in (cast(48.8667 as %2), cast(-0.1 as %2))",
         "%3 not in (48.8667, -0.1)"},
        {"is, large", "lat", "is", "1e10", "", "%1 = cast(1e10 as %2)", "%3 = 1e10"},
        {">", "lat", ">", "48.8667", "", "%1 > cast(48.8667 as %2)", "%3 > 48.8667"},
        {">=", "lat", ">=", "48.8667", "", "%1 >= cast(48.8667 as %2)", "%3 >= 48.8667"},
        {"<", "lat", "<", "0.1", "", "%1 < cast(0.1 as %2)", "%3 < 0.1"},
        {"<=", "lat", "<=", "0.1", "", "%1 <= cast(0.1 as %2)", "%3 <= 0.1"},
        {"<=, negative", "lat", "<=", "-0.1", "", "%1 <= cast(-0.1 as %2)", "%3 <= -0.1"},
        {"is between", "lat", "is between", "0.1", "48.8667", "%1 between cast(0.1 as %2) and cast(48.8667 as %2)",
         "%3 between 0.1 and 48.8667"},
        {"is between, negative", "lat", "is between", "-3.14159", "-0.1",
         "%1 between cast(-3.14159 as %2) and cast(-0.1 as %2)", "%3 between -3.14159 and -0.1"},
        // More digits than MariaDB shows: compared as typed, in the column's type.
        {"more digits than shown", "lat", "is", "48.86671", "", "%1 = cast(48.86671 as %2)", "%1 = cast(48.86671 as %2)"},
        // Beyond the type's range: compared as typed, which no value equals.
        {"beyond the range", "lat", "<", "1e39", "", "%1 < 1e39", "%1 < 1e39"},
        // A double column compares as before.
        {"double column", "dbl", "is", "48.8667, 0.1", "", "%1 in (48.8667, 0.1)", "%1 in (48.8667, 0.1)"},
    };
    for (const QString &type : {kPg, kMy})
        for (const Case &c : cases)
            QTest::newRow(qPrintable(type + ": " + c.name))
                << type << c.field << c.op << c.lower << c.upper << (type == kPg ? c.postgres : c.mariaDb);
}

// A value as the list shows it, typed with any numeric operator, finds the
// rows the client gives for that value as the column shows it; the row
// that shows it is among them where the operator takes it in.
void TestColumnTypes::singlePrecisionFindsShownValues()
{
    QFETCH(QString, type);
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, client);
    REQUIRE_SERVER(type);
    MessageRecorder messages;
    const bool pg = type == kPg;
    wdwMain *w = openTable(type, pg ? kCoords : kMyCoords, QString(), kPgSchema);
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    QCOMPARE(w->popCriteriaFieldNames[0]->currentData(SearchForm::SinglePrecisionFieldRole).toBool(), field == "lat");
    choose(w->popOperators[0], op);
    w->txtValueLowerRange[0]->setText(lower);
    w->txtValueUpperRange[0]->setText(upper);

    const QString condition = QString(client)
                                  .replace("%3", "cast(cast(%1 as char) as double)")
                                  .replace("%1", field)
                                  .replace("%2", pg ? "real" : "float");
    const QList<int> expected = clientIds(type, pg ? kPgSchema + "." + kCoords : kMyCoords, condition);
    QVERIFY(!expected.isEmpty() && expected.first() > 0);
    QCOMPARE(searchIds(w), expected);
    QVERIFY(messages.messages.isEmpty());
}

void TestColumnTypes::shownNumbersFindTheirRows_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("comparisons"); // a numeric field; else text operators only

    QTest::newRow("SQLite real") << kSqlite << kShown << "r" << true;
    QTest::newRow("SQLite numeric") << kSqlite << kShown << "n" << true;
    QTest::newRow("SQLite integer") << kSqlite << kShown << "i" << true;
    QTest::newRow("SQLite money") << kSqlite << kShown << "m" << true;
    QTest::newRow("SQLite, no declared type") << kSqlite << kShown << "u" << false;
    QTest::newRow("PostgreSQL real") << kPg << kShown << "f" << true;
    QTest::newRow("PostgreSQL double precision") << kPg << kShown << "d" << true;
    QTest::newRow("MariaDB float") << kMy << kMyShown << "f" << true;
    QTest::newRow("MariaDB double") << kMy << kMyShown << "d" << true;
    QTest::newRow("MariaDB double(10,4)") << kMy << kMyScaled << "ds" << true;
    QTest::newRow("MariaDB float(10,4)") << kMy << kMyScaled << "fs" << true;
    QTest::newRow("MariaDB view of double(10,4) * 1.5") << kMy << kMyScaledView << "g" << true;
    QTest::newRow("MariaDB view of double(10,4) * 1.1") << kMy << kMyScaledView << "h" << true;
    QTest::newRow("MariaDB view of double(10,4) * 1.07") << kMy << kMyScaledView << "k" << true;
}

// Every value Show Values lists for a column of approximate numbers, picked
// in the list (the text a cell shows, typed, is the same text), finds with
// "is" exactly the rows that show that number, "is not" the others, and the
// comparisons and ranges agree with it: ">= v" takes in every row shown as
// v, "< v" none of them. The same number typed in another notation (0.30e0
// for 0.3, and on money $1,000 for 1000) finds the same rows. Lists of three
// picks find their rows. The rows are counted by the database through the
// WHERE clause the search sends.
void TestColumnTypes::shownNumbersFindTheirRows()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(bool, comparisons);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    const QString source = type == kPg ? kPgSchema + "." + table : table;
    wdwMain *w = openTable(type, table, m_shownFile, kPgSchema);
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);

    // What each row shows.
    struct Shown {
        int id;
        QString text;
        double number;
    };
    QList<Shown> shown;
    for (const ShownCell &c : shownCells(w, field))
        if (!c.text.isEmpty())
            shown << Shown{c.id, c.text, numberOf(c.text)};
    QCOMPARE(shown.size(), int(type == kSqlite ? shownNumbers().size() + sqliteNumbers().size()
                                : table == kMyScaled || table == kMyScaledView ? scaledNumbers().size() : shownNumbers().size()));

    // What Show Values lists; a pick writes each value as the list writes it.
    const Listing listing = showValues(w);
    const QStringList &listed = listing.values;
    QVERIFY(listed.size() > 150);
    QCOMPARE(listing.pickedAll, ValueList::appendPicked(QString(), listed));
    auto pick = [&listed](const QList<int> &rows) {
        QStringList values;
        for (int r : rows)
            values << listed.at(r);
        return ValueList::appendPicked(QString(), values);
    };

    DatabaseConnection conn;
    conn.setTarget(targetFor(type, m_shownFile));
    QVERIFY(conn.Connect());
    const FormState form = w->CurrentFormState();
    auto condition = [&form](const QString &op, const QString &lower, const QString &upper = QString()) {
        return conditionOf(form, op, lower, upper);
    };
    auto rowsWhere = [&shown](const std::function<bool(double)> &take) {
        QList<int> ids;
        for (const Shown &s : shown)
            if (take(s.number))
                ids << s.id;
        return ids;
    };

    // A text of more digits than SQLite shows of a REAL (an INTEGER's, as
    // 1000000000000001) is compared as typed, as SQLite compares it: it also
    // finds a REAL equal to it, shown 1.0e+15. Those rows, as SQLite gives them.
    auto equalAsTyped = [&](const QString &text) {
        QList<int> ids;
        if (type != kSqlite || significantDigits(text) <= ShownNumbers::SqliteRealDigits)
            return ids;
        auto rs = conn.SelectSQL("select id from " + source + " where " + field + " = " + text);
        while (rs->NextRecord())
            ids << rs->getString(1).toInt();
        return ids;
    };
    auto orderedUnion = [&shown](const QList<int> &a, const QList<int> &b) {
        QList<int> ids;
        for (const Shown &s : shown)
            if (a.contains(s.id) || b.contains(s.id))
                ids << s.id;
        return ids;
    };
    auto outside = [&shown](const QList<int> &in) {
        QList<int> ids;
        for (const Shown &s : shown)
            if (!in.contains(s.id))
                ids << s.id;
        return ids;
    };

    QList<Case> cases;
    for (int i = 0; i < listed.size(); ++i) {
        const QString text = pick({i});
        const double v = numberOf(listed.at(i));
        const QList<int> same = orderedUnion(rowsWhere([v](double x) { return x == v; }), equalAsTyped(listed.at(i)));
        QVERIFY2(!same.isEmpty(), qPrintable(listed.at(i)));
        const QList<int> others = outside(same);
        const QString other = field == "m" && i % 2 ? moneyForm(listed.at(i)) : otherNotation(listed.at(i));
        const QString what = listed.at(i) + " / " + other;
        cases << Case{what + ": is", condition("is", text), same} << Case{what + ": is not", condition("is not", text), others}
              << Case{what + ": is, other notation", condition("is", other), same};
        if (comparisons) {
            const QString upper = listed.value(i + 1, listed.first());
            const double u = numberOf(upper);
            cases << Case{what + ": >=", condition(">=", text), rowsWhere([v](double x) { return x >= v; })}
                  << Case{what + ": >", condition(">", text), rowsWhere([v](double x) { return x > v; })}
                  << Case{what + ": <", condition("<", text), rowsWhere([v](double x) { return x < v; })}
                  << Case{what + ": <=", condition("<=", text), rowsWhere([v](double x) { return x <= v; })}
                  << Case{what + ": between", condition("is between", text, upper),
                          rowsWhere([v, u](double x) { return x >= v && x <= u; })}
                  << Case{what + ": between itself", condition("is between", text, text), same}
                  << Case{what + ": <, other notation", condition("<", other), rowsWhere([v](double x) { return x < v; })}
                  << Case{what + ": >=, other notation", condition(">=", other), rowsWhere([v](double x) { return x >= v; })};
        }
    }
    // Lists of picks, in "is" and "is not".
    for (int i = 0; i + 5 < listed.size(); i += 7) {
        const QString text = pick({i, i + 1, i + 5});
        QList<double> values;
        for (int j : {i, i + 1, i + 5})
            values << numberOf(listed.at(j));
        QList<int> same = rowsWhere([&values](double x) { return values.contains(x); });
        for (int j : {i, i + 1, i + 5})
            same = orderedUnion(same, equalAsTyped(listed.at(j)));
        cases << Case{text + ": is", condition("is", text), same} << Case{text + ": is not", condition("is not", text), outside(same)};
    }
    const Tally t = countCases(conn, source, cases);
    qInfo("%d searches: %d wrong and %d missing rows", int(cases.size()), t.wrong, t.missing);
    QVERIFY2(t.failures.isEmpty(), qPrintable(QString::number(t.failures.size()) + " failed, as " + t.failures.mid(0, 8).join("; ")));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestColumnTypes::sqliteCellsAsShown_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("REAL") << "amount";
    QTest::newRow("INTEGER") << "qty";
    QTest::newRow("NUMERIC") << "size";
    QTest::newRow("MONEY") << "price";
}

// A SQLite file as a CSV import leaves it: a cell shown blank ('', blanks,
// a tab, NULL, an empty blob) is empty, and no number comparison finds it;
// a word answers no number comparison either (SQLite orders text above
// every number); an amount kept as text, in any number column, is compared
// by the amount it shows, a blob by its text, infinity as Inf. Show Values
// offers each number shown, in the order of the numbers, and nothing whose
// pick would drop the criterion. Every listed value and a few typed ones,
// under every operator, find the rows whose shown number answers it.
void TestColumnTypes::sqliteCellsAsShown()
{
    QFETCH(QString, field);
    const bool money = true; // every number column may keep amounts
    MessageRecorder messages;
    wdwMain *w = openTable(kSqlite, kSales, m_csvFile, QString());
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    const QList<ShownCell> cells = shownCells(w, field);
    QCOMPARE(cells.size(), 15);

    QStringList numbersShown;
    for (const ShownCell &c : cells)
        if (readShown(c.text, money) && !numbersShown.contains(c.text))
            numbersShown << c.text;
    const Listing listing = showValues(w);
    QVERIFY2(std::is_sorted(listing.values.begin(), listing.values.end(),
                            [](const QString &a, const QString &b) { return *readShown(a, true) < *readShown(b, true); }),
             qPrintable(listing.values.join(" | ")));
    QStringList listed = listing.values;
    std::sort(listed.begin(), listed.end());
    std::sort(numbersShown.begin(), numbersShown.end());
    QCOMPARE(listed, numbersShown);
    QCOMPARE(listing.pickedAll, ValueList::appendPicked(QString(), listing.values));

    auto rows = [&cells, money](const std::function<bool(const std::optional<long double> &, const QString &)> &take) {
        QList<int> ids;
        for (const ShownCell &c : cells)
            if (take(readShown(c.text, money), c.text))
                ids << c.id;
        return ids;
    };
    auto numbered = [&rows](const std::function<bool(long double)> &take) {
        return rows([&take](const std::optional<long double> &n, const QString &) { return n && take(*n); });
    };
    const FormState form = w->CurrentFormState();
    QList<Case> cases{
        {"is empty", conditionOf(form, "is empty", QString()),
         rows([](const std::optional<long double> &, const QString &text) { return text.trimmed().isEmpty(); })},
        {"is not empty", conditionOf(form, "is not empty", QString()),
         rows([](const std::optional<long double> &, const QString &text) { return !text.trimmed().isEmpty(); })},
    };
    QStringList values = listing.values;
    values << "5" << "6" << "-1e9" << "Inf" << "$1,000.00";
    for (const QString &v : values) {
        const QString text = ValueList::written(v);
        const long double n = *readShown(v, money);
        const QString upper = values.last();
        const long double u = *readShown(upper, money);
        cases << Case{v + ": is", conditionOf(form, "is", text), numbered([n](long double x) { return x == n; })}
              << Case{v + ": is not", conditionOf(form, "is not", text), numbered([n](long double x) { return x != n; })}
              << Case{v + ": >", conditionOf(form, ">", text), numbered([n](long double x) { return x > n; })}
              << Case{v + ": >=", conditionOf(form, ">=", text), numbered([n](long double x) { return x >= n; })}
              << Case{v + ": <", conditionOf(form, "<", text), numbered([n](long double x) { return x < n; })}
              << Case{v + ": <=", conditionOf(form, "<=", text), numbered([n](long double x) { return x <= n; })}
              << Case{v + ": between", conditionOf(form, "is between", text, ValueList::written(upper)),
                      numbered([n, u](long double x) { return x >= n && x <= u; })};
    }
    const QString all = ValueList::appendPicked(QString(), listing.values);
    cases << Case{"all listed", conditionOf(form, "is", all), numbered([](long double) { return true; })}
          << Case{"none listed", conditionOf(form, "is not", all), {}};

    DatabaseConnection conn;
    conn.setTarget(targetFor(kSqlite, m_csvFile));
    QVERIFY(conn.Connect());
    const Tally t = countCases(conn, kSales, cases);
    qInfo("%d searches: %d wrong and %d missing rows", int(cases.size()), t.wrong, t.missing);
    QVERIFY2(t.failures.isEmpty(), qPrintable(QString::number(t.failures.size()) + " failed, as " + t.failures.mid(0, 8).join("; ")));

    // The search runs the same on its own connection, and the estimate's count agrees.
    choose(w->popOperators[0], ">");
    w->txtValueLowerRange[0]->setText("5");
    const QList<int> aboveFive = numbered([](long double x) { return x > 5; });
    QCOMPARE(searchIds(w), aboveFive);
    auto counted = conn.SelectSQL(QueryBuilder::generate(w->CurrentFormState()).countSQL);
    QVERIFY(counted->NextRecord());
    QCOMPARE(counted->getString(1).toInt(), int(aboveFive.size()));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

// The sort page orders a SQLite number column by the number each cell
// shows, amounts kept as text among the numbers; cells that show none
// (blanks, words, NULL) sort where empty ones do: first going up, last
// going down.
void TestColumnTypes::sqliteNumbersSortByWhatTheyShow()
{
    QFETCH(QString, field);
    MessageRecorder messages;
    wdwMain *w = openTable(kSqlite, kSales, m_csvFile, QString());
    QVERIFY(w);
    w->lstAvailableSortFields->clearSelection();
    QTreeWidgetItem *available = rowNamed(w->lstAvailableSortFields, field);
    QVERIFY(available);
    available->setSelected(true);
    w->AddSortField();
    QCOMPARE(w->lstSortFields->topLevelItemCount(), 1);
    for (const bool descending : {false, true}) {
        if (descending) {
            w->lstSortFields->topLevelItem(0)->setSelected(true);
            w->cmdChangeSortDirection_Action();
            QCOMPARE(w->lstSortFields->topLevelItem(0)->text(1), QStringLiteral("Descending"));
        }
        const QList<ShownCell> cells = shownCells(w, field);
        QCOMPARE(cells.size(), 15);
        QStringList order;
        bool numbersDone = false, numbersStarted = false, inOrder = true;
        std::optional<long double> last;
        for (const ShownCell &c : cells) {
            order << c.text;
            const std::optional<long double> n = readShown(c.text, true);
            if (n) {
                inOrder = inOrder && !numbersDone && (!last || (descending ? *n <= *last : *n >= *last));
                numbersStarted = true;
                last = n;
            } else {
                inOrder = inOrder && (descending || !numbersStarted);
                numbersDone = numbersStarted;
            }
        }
        QVERIFY2(inOrder, qPrintable((descending ? "descending: " : "ascending: ") + order.join(" | ")));
    }
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.value(0).message));
}

void TestColumnTypes::wholeNumbersCompareWhole_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::newRow("SQLite INTEGER") << kSqlite << kWhole << "i";
    QTest::newRow("SQLite NUMERIC") << kSqlite << kWhole << "n";
    QTest::newRow("MariaDB bigint") << kMy << kMyWhole << "b";
    QTest::newRow("MariaDB bigint unsigned") << kMy << kMyWhole << "u";
}

// A whole number typed with ".0" or an exponent is compared as that whole
// number, not as the double nearest it (9007199254740992 for ...993), under
// every operator: the rows found are those the database gives for the
// integer itself.
void TestColumnTypes::wholeNumbersCompareWhole()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, field);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    wdwMain *w = openTable(type, table, m_file, QString());
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    const FormState form = w->CurrentFormState();
    DatabaseConnection conn;
    conn.setTarget(targetFor(type, m_file));
    QVERIFY(conn.Connect());
    auto ids = [&](const QString &condition) {
        QList<int> out;
        auto rs = conn.SelectSQL("select id from " + table + " where " + condition);
        while (rs->NextRecord())
            out << rs->getString(1).toInt();
        return out;
    };
    const QList<std::pair<const char *, const char *>> operators{{"is", "="}, {"is not", "<>"}, {">", ">"},
                                                                 {">=", ">="}, {"<", "<"}, {"<=", "<="}};
    QList<Case> cases;
    for (const TypedWhole &t : kTypedWholes) {
        for (const auto &[op, sqlOp] : operators)
            cases << Case{QString::fromLatin1(t.typed) + " " + op, conditionOf(form, op, t.typed),
                          ids(field + sqlOp + t.value)};
        cases << Case{QString::fromLatin1(t.typed) + " between", conditionOf(form, "is between", t.typed, t.typed),
                      ids(field + " between " + t.value + " and " + t.value)};
        cases << Case{QString::fromLatin1(t.typed) + " in a list", conditionOf(form, "is", QStringLiteral("1, ") + t.typed),
                      ids(field + " in (1, " + t.value + ")")};
    }
    const Tally t = countCases(conn, table, cases);
    QVERIFY2(t.failures.isEmpty(), qPrintable(QString::number(t.failures.size()) + " failed, as " + t.failures.mid(0, 8).join("; ")));
    QVERIFY(messages.messages.isEmpty());
}

void TestColumnTypes::longListsCostAboutOneIn_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<char>("format"); // of the values, as the column shows them
    QTest::addColumn<int>("precision");
    QTest::newRow("SQLite INTEGER") << kSqlite << kMany << "i" << 'f' << 0;
    QTest::newRow("SQLite REAL") << kSqlite << kMany << "r" << 'g' << 15;
    QTest::newRow("MariaDB double(10,2)") << kMy << kMyMany << "d" << 'f' << 2;
    QTest::newRow("MariaDB float") << kMy << kMyMany << "f" << 'g' << 6;
}

// A list of 1,000 values costs about what "in (...)" of them costs (the
// bound is three times, the best of three runs each), and finds the rows
// that show each value: those whose text, as the database shows it, is one
// of them (a MariaDB double(10,2) may hold 0.07000000000000001, shown 0.07,
// which "in" misses).
void TestColumnTypes::longListsCostAboutOneIn()
{
    QFETCH(QString, type);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(char, format);
    QFETCH(int, precision);
    REQUIRE_DATABASE(type);
    MessageRecorder messages;
    wdwMain *w = openTable(type, table, m_manyFile, QString());
    QVERIFY(w);
    choose(w->popCriteriaFieldNames[0], field);
    QStringList values;
    for (int k = 1; k <= 1000; ++k)
        values << (field == "i" ? QString::number(k * 7919 % 1000000) : QString::number((k * 7 % 100000) / 100.0, format, precision));
    FormState form = w->CurrentFormState();
    form.rows[0].op = QStringLiteral("is");
    form.rows[0].lowerText = values.join(QStringLiteral(", "));
    const QString program = QueryBuilder::generate(form).countSQL;
    const QString plain = "select count(*) from " + table + " where " + field + " in (" + values.join(',') + ")";
    QStringList texts;
    for (const QString &v : values)
        texts << "'" + v + "'";
    const QString shownAs = "select count(*) from " + table + " where cast(" + field + " as " + (type == kSqlite ? "text" : "char")
        + ") in (" + texts.join(',') + ")";

    DatabaseConnection conn;
    conn.setTarget(targetFor(type, m_manyFile));
    QVERIFY(conn.Connect());
    // SQLite runs in this process: its processor time, which a busy machine
    // does not stretch as it stretches the clock's (the servers' is theirs).
    const bool inProcess = type == kSqlite;
    auto now = [inProcess] {
        timespec ts{};
        clock_gettime(inProcess ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    auto timed = [&conn, &now](const QString &sql, qint64 &best) {
        const qint64 start = now();
        auto rs = conn.SelectSQL(sql);
        const qint64 count = rs->NextRecord() ? rs->getString(1).toLongLong() : -1;
        best = std::min(best, now() - start);
        return count;
    };
    qint64 programBest = std::numeric_limits<qint64>::max();
    qint64 plainBest = programBest;
    qint64 found = -1;
    // The best of five: a busy machine stretches a run of the longer
    // statement more often than one of the shorter.
    for (int run = 0; run < 5; ++run) {
        timed(plain, plainBest);
        found = timed(program, programBest);
    }
    // SQLite reads each value as the double it shows: "in" finds them too.
    qint64 unused = 0;
    QCOMPARE(found, timed(type == kSqlite ? plain : shownAs, unused));
    QCOMPARE(found, qint64(1000));
    qInfo("1,000 values: %lld ms, in (...) %lld ms", programBest, plainBest);
    QVERIFY2(programBest <= 3 * plainBest + 20, qPrintable(QString::number(programBest) + " ms"));
    QVERIFY(messages.messages.isEmpty());
}

MAINWINDOW_TEST_MAIN(TestColumnTypes)
#include "tst_column_types.moc"
