/*
 * Qt Test suite for a segmented date editor: headless tests drive a DateSegmentEditor through
 * Open, GotFocus, KeyDown, MouseDown, SelChange, Up and Down, and check its text, segment
 * positions, selection and change counts. Two further tests use DateFieldZRN widgets with real
 * focus, mouse and key events. init pins today's date to 2008-03-05 and the short-date conventions
 * to month/day/year with "/" and no leading zeros, so each test starts from "3/5/2008" unless it
 * sets its own conventions. cleanup restores both afterwards. main creates the App and calls
 * Event_Open before running the tests.
 */
#include "app/App.h"
#include "datefield/DateFieldZRN.h"
#include "datefield/DateSegmentEditor.h"
#include "datefield/ShortDateConventions.h"
#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/Seams.h"

#include <QLocale>
#include <QVBoxLayout>
#include <QtTest>

using Seg = DateSegmentEditor;

namespace {

// Splits a "YYYY-MM-DD" row value on '-' and converts each part, so "2008-03-05" gives {2008, 3,
// 5}. Expects three parts; QString::toInt yields 0 for a part that is not a number.
SimpleDate parseDate(const QString &text)
{
    const QStringList p = text.split(QLatin1Char('-'));
    return SimpleDate{p.at(0).toInt(), p.at(1).toInt(), p.at(2).toInt()};
}

// Inverse of parseDate, so table rows can compare plain strings. The year is zero-padded to four
// digits and month and day to two, e.g. {12, 12, 25} gives "0012-12-25".
QString dateText(const SimpleDate &d)
{
    return QStringLiteral("%1-%2-%3").arg(d.year, 4, 10, QLatin1Char('0')).arg(d.month, 2, 10, QLatin1Char('0')).arg(d.day, 2, 10, QLatin1Char('0'));
}

// Replaces the conventions provider with a lambda that returns a fixed format captured by value.
// It stays in effect until cleanup calls restoreDefault.
void useConventions(const QString &order, const QString &sep, bool lzDay, bool lzMonth)
{
    const ShortDateFormat f = ShortDateConventions::fixed(order, sep, lzDay, lzMonth);
    ShortDateConventions::current = [f] { return f; };
}

// Any other name, including "none" and an empty QString, maps to SegmentNone. Tables use either
// one to mean that no segment is selected.
int segmentKind(const QString &name)
{
    if (name == QLatin1String("year")) return Seg::SegmentYear;
    if (name == QLatin1String("month")) return Seg::SegmentMonth;
    if (name == QLatin1String("day")) return Seg::SegmentDay;
    return Seg::SegmentNone;
}

// An editor with the focus and the given segment selected, counting DateChanged.
struct Fixture {
    // The editor under test, driven directly without a widget.
    Seg e;
    // Counts calls of the editor's dateChanged callback.
    int dateChanges = 0;
    // Counts calls of the editor's displayChanged callback.
    int redraws = 0;
    // Open must come before GotFocus and UpdateDateDisplay, so that the segment selected
    // afterwards belongs to the opened date. Passing focus as false leaves the editor unfocused,
    // with nothing selected.
    Fixture(const SimpleDate &date, const QString &segment, bool focus = true)
    {
        // The callbacks capture this, so the counters belong to this fixture object.
        e.dateChanged = [this] { ++dateChanges; };
        e.displayChanged = [this] { ++redraws; };
        e.Open(date);
        if (focus) {
            e.GotFocus();
            e.UpdateDateDisplay(segmentKind(segment));
        }
        // Counters are reset after setup so that tests count only the changes and redraws caused
        // by their own actions.
        dateChanges = 0;
        redraws = 0;
    }
    // The selection covers exactly the segment that iLastFrameType names.
    bool selectionMatchesSegment() const
    {
        // With no segment selected, the only accepted selection is an empty one at position 0.
        if (e.iLastFrameType == Seg::SegmentNone)
            return e.SelStart == 0 && e.SelLength == 0;
        return e.SelStart == e.segmentStart(e.iLastFrameType) && e.SelLength == e.segmentLength(e.iLastFrameType);
    }
};

// Arrow and tab names become the editor's control code characters. Any other name, such as a digit
// or "a", is passed as the key text unchanged.
QString keyText(const QString &name)
{
    if (name == QLatin1String("tab")) return QString(QChar(Seg::CodeTab));
    if (name == QLatin1String("left")) return QString(QChar(Seg::CodeLeft));
    if (name == QLatin1String("right")) return QString(QChar(Seg::CodeRight));
    if (name == QLatin1String("up")) return QString(QChar(Seg::CodeUp));
    if (name == QLatin1String("down")) return QString(QChar(Seg::CodeDown));
    return name;
}

} // namespace

// QtTest runs every private slot as a test, calling init before and cleanup after each one.
class TestDateField : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void conventionsFromFormat_data();
    void conventionsFromFormat();
    void conventionsFromLocales();
    void display_data();
    void display();
    void focusSelectsFirstSegment_data();
    void focusSelectsFirstSegment();
    void clickPositions_data();
    void clickPositions();
    void selectionSnapsToSegment();
    void keyNavigation_data();
    void keyNavigation();
    void digitEntry_data();
    void digitEntry();
    void steps_data();
    void steps();
    void stepsWithoutSegmentDoNothing();
    void setCurrentDateKeepsSelection();
    void daysInMonth_data();
    void daysInMonth();

    void widgetRecordsFocusInMainWindow();
    void widgetClickTabAndKeys();
};

// Fixing today keeps "opened on today's date" checks stable. With mdy, "/" and no leading zeros,
// 2008-03-05 shows as "3/5/2008".
void TestDateField::init()
{
    Seams::today = [] { return QDate(2008, 3, 5); };
    useConventions(QStringLiteral("mdy"), QStringLiteral("/"), false, false);
}

// quit is set to a no-op again after restoreDefaults, matching what main sets before the tests
// run.
void TestDateField::cleanup()
{
    ShortDateConventions::restoreDefault();
    Seams::restoreDefaults();
    Seams::quit = [] {};
}

// Each row gives a Qt date format and the order, separator and leading-zero flags expected from
// it.
void TestDateField::conventionsFromFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("lzDay");
    QTest::addColumn<bool>("lzMonth");
    QTest::newRow("US") << "M/d/yy" << true << "mdy" << "/" << false << false;
    QTest::newRow("dots, two digits") << "dd.MM.yy" << true << "dmy" << "." << true << true;
    QTest::newRow("ISO") << "yyyy-MM-dd" << true << "ymd" << "-" << true << true;
    // The trailing dot is dropped, and the separator keeps its space: "yy. M. d." yields ymd with
    // ". ".
    QTest::newRow("separator with space, trailing dot") << "yy. M. d." << true << "ymd" << ". " << false << false;
    QTest::newRow("quoted suffix ignored") << "d.MM.yy 'r'." << true << "dmy" << "." << false << true;
    QTest::newRow("no separator") << "yyyyMMdd" << true << "ymd" << "" << true << true;
    // No numeric month to follow: fall back to month/day/year.
    QTest::newRow("month name") << "d MMM yyyy" << false << "d?y" << "/" << false << false;
    QTest::newRow("weekday and month names") << "dddd, d MMMM yyyy" << false << "d?y" << "/" << false << false;
    // Without a year the order has only two letters and ok is false.
    QTest::newRow("no year") << "dd.MM." << false << "dm" << "/" << false << false;
}

// Order and separator are checked even on rows where ok is false, so the fallback values are
// pinned too.
void TestDateField::conventionsFromFormat()
{
    QFETCH(QString, format);
    const ShortDateFormat f = ShortDateConventions::fromFormat(format);
    QTEST(f.ok, "ok");
    QTEST(f.DateOrder, "order");
    QTEST(f.DateSeparator, "separator");
    QTEST(f.ShowLeadingZeroForDay, "lzDay");
    QTEST(f.ShowLeadingZeroForMonth, "lzMonth");
}

// Checks the order and separator read from three real locales, then that the editor follows the
// default locale once the fixed provider is removed.
void TestDateField::conventionsFromLocales()
{
    // The three conventions as the system's locales give them.
    const ShortDateFormat us = ShortDateConventions::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(us.DateOrder + us.DateSeparator, QStringLiteral("mdy/"));
    const ShortDateFormat de = ShortDateConventions::fromLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(de.DateOrder + de.DateSeparator, QStringLiteral("dmy."));
    const ShortDateFormat se = ShortDateConventions::fromLocale(QLocale(QLocale::Swedish, QLocale::Sweden));
    QCOMPARE(se.DateOrder + se.DateSeparator, QStringLiteral("ymd-"));
    QVERIFY(us.ok && de.ok && se.ok);

    // The field reads the default locale at every redraw.
    ShortDateConventions::restoreDefault();
    // The current default locale is kept and put back at the end, so later tests are not affected
    // by German or Swedish.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Seg e;
    e.Open(SimpleDate{2008, 12, 25});
    QCOMPARE(e.Text, QStringLiteral("25.12.2008"));
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // Redrawing with SegmentNone re-reads the locale without selecting anything, so the text
    // switches to the Swedish form.
    e.UpdateDateDisplay(Seg::SegmentNone);
    QCOMPARE(e.Text, QStringLiteral("2008-12-25"));
    QLocale::setDefault(saved);
}

// The segments column is "d", "m" and "y", each followed by start/length. In "3/5/2008" the month
// is at 0 with length 1, the day at 2 with length 1, and the year at 4 with length 4, giving "d2/1
// m0/1 y4/4".
void TestDateField::display_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("lzDay");
    QTest::addColumn<bool>("lzMonth");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("text");
    // start/length of day, month, year
    QTest::addColumn<QString>("segments");
    QTest::newRow("mdy / plain") << true << "mdy" << "/" << false << false << "2008-03-05" << "3/5/2008" << "d2/1 m0/1 y4/4";
    QTest::newRow("mdy / zeros") << true << "mdy" << "/" << true << true << "2008-03-05" << "03/05/2008" << "d3/2 m0/2 y6/4";
    QTest::newRow("ymd - zeros") << true << "ymd" << "-" << true << true << "2008-07-09" << "2008-07-09" << "d8/2 m5/2 y0/4";
    QTest::newRow("dmy . zeros") << true << "dmy" << "." << true << true << "2008-12-25" << "25.12.2008" << "d0/2 m3/2 y6/4";
    QTest::newRow("dmy . day zero only") << true << "dmy" << "." << true << false << "2008-01-05" << "05.1.2008" << "d0/2 m3/1 y5/4";
    // Order letters are accepted in upper case. 25 and 12 already have two digits, so the missing
    // leading zeros change nothing here.
    QTest::newRow("upper-case order letters") << true << "DMY" << "." << false << false << "2008-12-25" << "25.12.2008" << "d0/2 m3/2 y6/4";
    // The year is always shown with four digits, so year 12 becomes "0012" and keeps the same
    // positions as 2008.
    QTest::newRow("year 12 four digits") << true << "dmy" << "." << true << true << "0012-12-25" << "25.12.0012" << "d0/2 m3/2 y6/4";
    QTest::newRow("year 0") << true << "ymd" << "-" << true << true << "0000-01-01" << "0000-01-01" << "d8/2 m5/2 y0/4";
    // In "2008. 7. 9" each two-character separator shifts the next segment by two: month at 6, day
    // at 9.
    QTest::newRow("two-char separator") << true << "ymd" << ". " << false << false << "2008-07-09" << "2008. 7. 9" << "d9/1 m6/1 y0/4";
    // Unreadable conventions or an order of the wrong length: month, day, year.
    QTest::newRow("not ok") << false << "dmy" << "." << false << false << "2008-03-05" << "3.5.2008" << "d2/1 m0/1 y4/4";
    // An order of two letters is treated like one that cannot be read: mdy with the given
    // separator.
    QTest::newRow("order of two") << true << "dm" << "-" << false << false << "2008-03-05" << "3-5-2008" << "d2/1 m0/1 y4/4";
    QTest::newRow("order of four") << true << "dmyy" << "/" << false << false << "2008-03-05" << "3/5/2008" << "d2/1 m0/1 y4/4";
}

// Conventions are built here instead of through useConventions so that ok can be overridden after
// fixed() returns.
void TestDateField::display()
{
    QFETCH(bool, ok);
    QFETCH(QString, order);
    QFETCH(QString, separator);
    QFETCH(bool, lzDay);
    QFETCH(bool, lzMonth);
    QFETCH(QString, date);
    QFETCH(QString, segments);
    ShortDateFormat f = ShortDateConventions::fixed(order, separator, lzDay, lzMonth);
    f.ok = ok;
    ShortDateConventions::current = [f] { return f; };

    Seg e;
    e.Open(parseDate(date));
    QTEST(e.Text, "text");
    // Every row expects FormatShowCentury, which matches the four-digit years in the expected
    // texts.
    QVERIFY(e.FormatShowCentury);
    const QString actual = QStringLiteral("d%1/%2 m%3/%4 y%5/%6")
                               .arg(e.iPositionDayStart).arg(e.iPositionDayLength)
                               .arg(e.iPositionMonthStart).arg(e.iPositionMonthLength)
                               .arg(e.iPositionYearStart).arg(e.iPositionYearLength);
    QCOMPARE(actual, segments);
    // Without the focus nothing is selected.
    QCOMPARE(e.iLastFrameType, int(Seg::SegmentNone));
    QCOMPARE(e.SelLength, 0);
}

// The expected selected text is the first segment of 2008-03-05 without leading zeros.
void TestDateField::focusSelectsFirstSegment_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("selected");
    QTest::newRow("mdy") << "mdy" << "month" << "3";
    QTest::newRow("dmy") << "dmy" << "day" << "5";
    QTest::newRow("ymd") << "ymd" << "year" << "2008";
}

// The fixture is built without focus, so that GotFocus itself is what selects the first segment.
void TestDateField::focusSelectsFirstSegment()
{
    QFETCH(QString, order);
    QFETCH(QString, first);
    useConventions(order, QStringLiteral("/"), false, false);
    Fixture f(SimpleDate{2008, 3, 5}, QString(), false);
    f.e.GotFocus();
    QCOMPARE(f.e.iLastFrameType, segmentKind(first));
    QTEST(f.e.selectedText(), "selected");

    // Moving on, then losing and regaining the focus starts at the first segment again.
    f.e.KeyDown(keyText(QStringLiteral("tab")));
    // Tab must move off the first segment, so that the later check shows that regaining focus
    // resets the selection.
    QVERIFY(f.e.iLastFrameType != segmentKind(first));
    // Losing focus clears both the segment and the selection.
    f.e.LostFocus();
    QCOMPARE(f.e.iLastFrameType, int(Seg::SegmentNone));
    QCOMPARE(f.e.SelLength, 0);
    f.e.GotFocus();
    QCOMPARE(f.e.iLastFrameType, segmentKind(first));
}

// A position is a character index in the text. An index at a segment's end still belongs to that
// segment: in "3/5/2008", 1 is just after "3" and selects the month, and 8 is the end of the text
// and selects the year. 9 lies beyond the text and selects nothing.
void TestDateField::clickPositions_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("zeros");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("segment");
    // 3/5/2008
    QTest::newRow("mdy start of month") << "mdy" << "/" << false << 0 << "month";
    QTest::newRow("mdy first separator") << "mdy" << "/" << false << 1 << "month";
    QTest::newRow("mdy day") << "mdy" << "/" << false << 2 << "day";
    QTest::newRow("mdy second separator") << "mdy" << "/" << false << 3 << "day";
    QTest::newRow("mdy year start") << "mdy" << "/" << false << 4 << "year";
    QTest::newRow("mdy end of text") << "mdy" << "/" << false << 8 << "year";
    QTest::newRow("mdy beyond text") << "mdy" << "/" << false << 9 << "none";
    // 25.12.2008
    QTest::newRow("dmy behind day") << "dmy" << "." << true << 2 << "day";
    QTest::newRow("dmy month start") << "dmy" << "." << true << 3 << "month";
    QTest::newRow("dmy behind month") << "dmy" << "." << true << 5 << "month";
    QTest::newRow("dmy year") << "dmy" << "." << true << 6 << "year";
    // 20081225: the shared border goes to the segment tested first (day, month, year).
    QTest::newRow("no separator year|month") << "ymd" << "" << true << 4 << "month";
    QTest::newRow("no separator month|day") << "ymd" << "" << true << 6 << "day";
}

// The mdy rows use 3/5 for one-digit segments; the other rows use 12/25 so every segment has two
// digits. zeros sets both leading-zero flags.
void TestDateField::clickPositions()
{
    QFETCH(QString, order);
    QFETCH(QString, separator);
    QFETCH(bool, zeros);
    QFETCH(int, position);
    useConventions(order, separator, zeros, zeros);
    const SimpleDate date = order == QLatin1String("mdy") ? SimpleDate{2008, 3, 5} : SimpleDate{2008, 12, 25};
    Fixture f(date, QString(), false);
    f.e.GotFocus();
    f.e.MouseDown(position);
    QFETCH(QString, segment);
    QCOMPARE(f.e.iLastFrameType, segmentKind(segment));
    // The selection must cover the chosen segment exactly, or be empty when nothing was chosen.
    QVERIFY(f.selectionMatchesSegment());
}

// SelChange takes a start and a length, as a text control would report them.
void TestDateField::selectionSnapsToSegment()
{
    Fixture f(SimpleDate{2008, 3, 5}, QString(), false); // 3/5/2008
    // Without the focus any selection is removed.
    f.e.SelChange(4, 2);
    QCOMPARE(f.e.SelLength, 0);
    QCOMPARE(f.e.iLastFrameType, int(Seg::SegmentNone));

    f.e.GotFocus();
    // Select all becomes the first segment.
    f.e.SelChange(0, 8);
    QCOMPARE(f.e.iLastFrameType, int(Seg::SegmentMonth));
    QCOMPARE(f.e.SelStart, 0);
    QCOMPARE(f.e.SelLength, 1);
    // A caret inside the year selects the whole year.
    f.e.SelChange(6, 0);
    QCOMPARE(f.e.iLastFrameType, int(Seg::SegmentYear));
    QCOMPARE(f.e.selectedText(), QStringLiteral("2008"));
    // While the field itself sets a selection, nothing is re-judged.
    f.e.assigningSelection = true;
    f.e.SelChange(2, 0);
    QCOMPARE(f.e.iLastFrameType, int(Seg::SegmentYear));
}

// consumed is false where the key should go on to the control, such as tab or right on the last
// segment, which lets the focus leave the field.
void TestDateField::keyNavigation_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<QString>("to");
    QTest::newRow("mdy tab month") << "mdy" << "month" << "tab" << true << "day";
    QTest::newRow("mdy tab day") << "mdy" << "day" << "tab" << true << "year";
    QTest::newRow("mdy tab last") << "mdy" << "year" << "tab" << false << "year";
    QTest::newRow("mdy right last") << "mdy" << "year" << "right" << false << "year";
    // Left on the first segment is consumed and leaves the month selected, so focus does not leave
    // backwards.
    QTest::newRow("mdy left first") << "mdy" << "month" << "left" << true << "month";
    QTest::newRow("mdy left year") << "mdy" << "year" << "left" << true << "day";
    QTest::newRow("ymd right year") << "ymd" << "year" << "right" << true << "month";
    QTest::newRow("ymd left day") << "ymd" << "day" << "left" << true << "month";
    QTest::newRow("dmy tab month") << "dmy" << "month" << "tab" << true << "year";
    // A letter is neither consumed nor changes the segment.
    QTest::newRow("letter") << "mdy" << "day" << "a" << false << "day";
    // With no segment selected, tab, arrows and digits are all consumed and nothing changes.
    QTest::newRow("none: tab") << "mdy" << "none" << "tab" << true << "none";
    QTest::newRow("none: left") << "mdy" << "none" << "left" << true << "none";
    QTest::newRow("none: up") << "mdy" << "none" << "up" << true << "none";
    QTest::newRow("none: digit") << "mdy" << "none" << "7" << true << "none";
}

void TestDateField::keyNavigation()
{
    QFETCH(QString, order);
    QFETCH(QString, from);
    QFETCH(QString, key);
    QFETCH(QString, to);
    useConventions(order, QStringLiteral("/"), false, false);
    Fixture f(SimpleDate{2008, 3, 5}, from);
    const QString textBefore = f.e.Text;
    QTEST(f.e.KeyDown(keyText(key)), "consumed");
    QCOMPARE(f.e.iLastFrameType, segmentKind(to));
    QVERIFY(f.selectionMatchesSegment());
    QCOMPARE(f.e.Text, textBefore);
    // Only an up or down key with a segment selected should change the date. The single arrow row
    // here has no segment, so every row expects 0.
    QCOMPARE(f.dateChanges, (key == QLatin1String("up") || key == QLatin1String("down")) && from != QLatin1String("none") ? 1 : 0);
}

// The after column lists the date after each typed digit. In the rows without zeros, a digit is
// joined to the last digit shown; if the result is out of range, the digit is used alone, and a
// lone 0 becomes 1. So day 5 plus 0 gives 50, which is too large, so the day becomes 1, while day
// 1 plus 0 gives 10.
void TestDateField::digitEntry_data()
{
    QTest::addColumn<bool>("zeros");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("digits");
    // The date after each digit.
    QTest::addColumn<QStringList>("after");
    QTest::newRow("day 2 then 8") << false << "2008-03-15" << "day" << "28" << QStringList{"2008-03-02", "2008-03-28"};
    QTest::newRow("day 12+3 plain") << false << "2008-03-12" << "day" << "3" << QStringList{"2008-03-23"};
    // With leading zeros the same key gives a different day than without: 12 plus 3 gives 03 here
    // but 23 in the row above.
    QTest::newRow("day 12+3 zeros") << true << "2008-03-12" << "day" << "3" << QStringList{"2008-03-03"};
    QTest::newRow("day 5+0 out, 0 is 1") << false << "2008-03-05" << "day" << "0" << QStringList{"2008-03-01"};
    QTest::newRow("day 05+0 zeros") << true << "2008-03-05" << "day" << "0" << QStringList{"2008-03-01"};
    QTest::newRow("day 1+0") << false << "2008-03-01" << "day" << "0" << QStringList{"2008-03-10"};
    QTest::newRow("day 01+0 zeros") << true << "2008-03-01" << "day" << "0" << QStringList{"2008-03-10"};
    // 2008 is a leap year, so 2 plus 9 gives 29. In the 2009 row below, 29 exceeds 28 and the 9 is
    // used alone.
    QTest::newRow("leap Feb 2+9") << false << "2008-02-02" << "day" << "9" << QStringList{"2008-02-29"};
    QTest::newRow("leap Feb 3+0") << false << "2008-02-03" << "day" << "0" << QStringList{"2008-02-01"};
    QTest::newRow("Feb 2009 2+9") << false << "2009-02-02" << "day" << "9" << QStringList{"2009-02-09"};
    QTest::newRow("April 3+1") << false << "2008-04-03" << "day" << "1" << QStringList{"2008-04-01"};
    QTest::newRow("month 1+2") << false << "2008-01-05" << "month" << "2" << QStringList{"2008-12-05"};
    QTest::newRow("month 1+3") << false << "2008-01-05" << "month" << "3" << QStringList{"2008-03-05"};
    QTest::newRow("month 01+2 zeros") << true << "2008-01-05" << "month" << "2" << QStringList{"2008-12-05"};
    // 12 plus 0 gives 20, which is too large, and 0 alone becomes 1, so the month becomes January.
    QTest::newRow("month 12+0 zeros") << true << "2008-12-05" << "month" << "0" << QStringList{"2008-01-05"};
    QTest::newRow("month then clamp leap") << false << "2008-03-31" << "month" << "2" << QStringList{"2008-02-29"};
    // Typing 2 turns March 31 into February and clamps the day to 28. Typing 4 then forms 24,
    // which is too large, so April is used and the day stays at 28.
    QTest::newRow("month then clamp") << false << "2009-03-31" << "month" << "24" << QStringList{"2009-02-28", "2009-04-28"};
    QTest::newRow("month 31 to April") << false << "2008-01-31" << "month" << "4" << QStringList{"2008-04-30"};
    // Year digits shift in from the right: 2008 plus 1 gives 0081, then 0819, 8199 and finally
    // 1999.
    QTest::newRow("year 1999") << false << "2008-06-15" << "year" << "1999"
                               << QStringList{"0081-06-15", "0819-06-15", "8199-06-15", "1999-06-15"};
    // Year 82 is not a leap year, so February 29 clamps to 28 at the first digit and stays there.
    QTest::newRow("year 2012 from Feb 29") << false << "2008-02-29" << "year" << "2012"
                                           << QStringList{"0082-02-28", "0820-02-28", "8201-02-28", "2012-02-28"};
    QTest::newRow("year 9999+5") << false << "9999-01-01" << "year" << "5" << QStringList{"9995-01-01"};
    QTest::newRow("year 0 stays 0") << false << "0000-01-01" << "year" << "0" << QStringList{"0000-01-01"};
    // 1900 is a century year not divisible by 400, so it has no February 29.
    QTest::newRow("year 1900 no Feb 29") << false << "2000-02-29" << "year" << "1900"
                                         << QStringList{"0001-02-28", "0019-02-28", "0190-02-28", "1900-02-28"};
}

// Each digit must raise exactly one date change and keep the same segment selected over its new
// value.
void TestDateField::digitEntry()
{
    QFETCH(bool, zeros);
    QFETCH(QString, date);
    QFETCH(QString, segment);
    QFETCH(QString, digits);
    QFETCH(QStringList, after);
    useConventions(QStringLiteral("mdy"), QStringLiteral("/"), zeros, zeros);
    Fixture f(parseDate(date), segment);
    for (int i = 0; i < digits.size(); ++i) {
        // Digits are not consumed: the read-only text field ignores them.
        QVERIFY(!f.e.KeyDown(digits.mid(i, 1)));
        QCOMPARE(dateText(f.e.CurrentDate), after.at(i));
        QCOMPARE(f.dateChanges, i + 1);
        // The same segment stays selected and shows the new value.
        QCOMPARE(f.e.iLastFrameType, segmentKind(segment));
        QVERIFY(f.selectionMatchesSegment());
    }
}

// Years wrap between 9999 and 0, months wrap within the year, and days wrap within their month.
// When the month or year changes, a day past the month's end is clamped.
void TestDateField::steps_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");
    QTest::newRow("year up from Feb 29") << "2008-02-29" << "year" << true << "2009-02-28";
    QTest::newRow("year down from Feb 29") << "2008-02-29" << "year" << false << "2007-02-28";
    QTest::newRow("year up wraps") << "9999-05-05" << "year" << true << "0000-05-05";
    QTest::newRow("year down wraps") << "0000-05-05" << "year" << false << "9999-05-05";
    QTest::newRow("year 0 keeps Feb 29") << "0004-02-29" << "year" << false << "0003-02-28";
    QTest::newRow("month up 31 Jan leap") << "2008-01-31" << "month" << true << "2008-02-29";
    QTest::newRow("month up 31 Jan") << "2009-01-31" << "month" << true << "2009-02-28";
    // 1900 is not a leap year, so January 31 steps to February 28.
    QTest::newRow("month up 31 Jan 1900") << "1900-01-31" << "month" << true << "1900-02-28";
    QTest::newRow("month down 31 Mar") << "2008-03-31" << "month" << false << "2008-02-29";
    QTest::newRow("month up 31 Mar") << "2008-03-31" << "month" << true << "2008-04-30";
    QTest::newRow("month up Dec wraps") << "2008-12-10" << "month" << true << "2008-01-10";
    QTest::newRow("month down Jan wraps") << "2008-01-10" << "month" << false << "2008-12-10";
    QTest::newRow("day up 31 Jan wraps") << "2008-01-31" << "day" << true << "2008-01-01";
    QTest::newRow("day down 1 Mar wraps") << "2008-03-01" << "day" << false << "2008-03-31";
    QTest::newRow("day up Feb 29") << "2008-02-29" << "day" << true << "2008-02-01";
    QTest::newRow("day up Feb 28 leap") << "2008-02-28" << "day" << true << "2008-02-29";
    QTest::newRow("day up Feb 28") << "2009-02-28" << "day" << true << "2009-02-01";
    QTest::newRow("day down 1 Feb leap") << "2008-02-01" << "day" << false << "2008-02-29";
    QTest::newRow("day down 1 Apr") << "2008-04-01" << "day" << false << "2008-04-30";
}

// The conditional runs Up or Down only for its side effect; one step must raise exactly one date
// change.
void TestDateField::steps()
{
    QFETCH(QString, date);
    QFETCH(QString, segment);
    QFETCH(bool, up);
    Fixture f(parseDate(date), segment);
    up ? f.e.Up() : f.e.Down();
    QTEST(dateText(f.e.CurrentDate), "expected");
    QCOMPARE(f.dateChanges, 1);
    QCOMPARE(f.e.iLastFrameType, segmentKind(segment));
    QVERIFY(f.selectionMatchesSegment());
}

// Both the unfocused editor and the focused one with no segment must ignore Up and Down, without a
// date change or a redraw.
void TestDateField::stepsWithoutSegmentDoNothing()
{
    for (bool focus : {false, true}) {
        Fixture f(SimpleDate{2008, 3, 5}, QStringLiteral("none"), focus);
        f.e.Up();
        f.e.Down();
        QCOMPARE(dateText(f.e.CurrentDate), QStringLiteral("2008-03-05"));
        QCOMPARE(f.dateChanges, 0);
        QCOMPARE(f.redraws, 0);
    }
}

// SetCurrentDate redraws with the selected segment kept, so the new day "27" is selected.
void TestDateField::setCurrentDateKeepsSelection()
{
    Fixture focused(SimpleDate{2008, 3, 5}, QStringLiteral("day"));
    focused.e.SetCurrentDate(SimpleDate{2010, 11, 27});
    QCOMPARE(focused.e.Text, QStringLiteral("11/27/2010"));
    QCOMPARE(focused.e.selectedText(), QStringLiteral("27"));
    QCOMPARE(focused.dateChanges, 1);
    // Also raised when the date does not change.
    focused.e.SetCurrentDate(SimpleDate{2010, 11, 27});
    QCOMPARE(focused.dateChanges, 2);

    Fixture unfocused(SimpleDate{2008, 3, 5}, QString(), false);
    unfocused.e.SetCurrentDate(SimpleDate{2010, 11, 27});
    QCOMPARE(unfocused.e.Text, QStringLiteral("11/27/2010"));
    QCOMPARE(unfocused.e.SelLength, 0);
    QCOMPARE(unfocused.e.iLastFrameType, int(Seg::SegmentNone));

    // A date outside the field's ranges is held within them.
    unfocused.e.SetCurrentDate(SimpleDate{2009, 2, 30});
    QCOMPARE(dateText(unfocused.e.CurrentDate), QStringLiteral("2009-02-28"));
}

// Gregorian leap rules, with year 0 counted as a leap year because it is divisible by 400.
void TestDateField::daysInMonth_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("days");
    QTest::newRow("January") << "2009-01-17" << 31;
    QTest::newRow("Feb 2008") << "2008-02-10" << 29;
    QTest::newRow("Feb 2009") << "2009-02-10" << 28;
    QTest::newRow("April") << "2009-04-30" << 30;
    QTest::newRow("Feb 1900") << "1900-02-01" << 28;
    QTest::newRow("Feb 2000") << "2000-02-01" << 29;
    QTest::newRow("Feb year 0") << "0000-02-01" << 29;
}

// The editor and the widget must give the same month lengths.
void TestDateField::daysInMonth()
{
    QFETCH(QString, date);
    const SimpleDate d = parseDate(date);
    QTEST(Seg::DaysInMonth(d), "days");
    QTEST(DateFieldZRN::DaysInMonth(d), "days");
}

// Focus events reach only an active window, so the test waits for the host to become active before
// moving focus between the named fields.
void TestDateField::widgetRecordsFocusInMainWindow()
{
    wdwMain *main = wdwMain::instance();
    QWidget host;
    auto *lower = new DateFieldZRN(&host);
    auto *upper = new DateFieldZRN(&host);
    auto *other = new DateFieldZRN(&host);
    // The number given to nameControl is the one that later shows up as DateRangeHasFocusIndex.
    nameControl(lower, QStringLiteral("dtcValueLowerRange"), 7);
    nameControl(upper, QStringLiteral("dtcValueUpperRange"), 4);
    nameControl(other, QStringLiteral("dtcSomethingElse"), 9);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(lower);
    layout->addWidget(upper);
    layout->addWidget(other);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));

    lower->setFocus();
    QVERIFY(lower->HasFocus());
    QCOMPARE(main->DateRangeHasFocusIndex, 7);
    QVERIFY(main->LowerDateRangeHasFocus);
    QVERIFY(!main->UpperDateRangeHasFocus);

    upper->setFocus();
    // Moving focus away clears the lower field's selection as well.
    QVERIFY(!lower->HasFocus());
    QCOMPARE(lower->selectedText(), QString());
    QCOMPARE(main->DateRangeHasFocusIndex, 4);
    QVERIFY(!main->LowerDateRangeHasFocus);
    QVERIFY(main->UpperDateRangeHasFocus);

    // Another name records the index and leaves the flags.
    other->setFocus();
    // A field with another name still records its index but leaves both range flags as they were.
    QCOMPARE(main->DateRangeHasFocusIndex, 9);
    QVERIFY(main->UpperDateRangeHasFocus);

    // Losing the focus leaves the state as it was.
    other->clearFocus();
    QVERIFY(!other->HasFocus());
    QCOMPARE(main->DateRangeHasFocusIndex, 9);
}

// Drives a real DateFieldZRN with mouse and keys, checking its text, selection and DateChanged
// signals.
void TestDateField::widgetClickTabAndKeys()
{
    useConventions(QStringLiteral("mdy"), QStringLiteral("/"), false, false);
    QWidget host;
    auto *field = new DateFieldZRN(&host);
    auto *next = new DateFieldZRN(&host);
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(field);
    layout->addWidget(next);
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    // Focusing the second field first leaves this field unfocused, so the click below is what
    // gives it the focus.
    next->setFocus();

    // Opened on today's date, read-only and right-aligned.
    QCOMPARE(field->text(), QStringLiteral("3/5/2008"));
    QVERIFY(field->isReadOnly());
    QVERIFY(field->alignment() & Qt::AlignRight);
    QSignalSpy changed(field, &DateFieldZRN::DateChanged);

    // A click into the year of a field without the focus selects the year, not the first segment.
    const auto xFor = [field](int position) {
        for (int x = 0; x < field->width(); ++x)
            if (field->cursorPositionAt(QPoint(x, field->height() / 2)) == position)
                return x;
        return -1;
    };
    // Position 6 lies inside "2008" in "3/5/2008".
    const int yearX = xFor(6);
    QVERIFY(yearX >= 0);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(yearX, field->height() / 2));
    QVERIFY(field->hasFocus());
    QCOMPARE(field->selectedSegment(), int(Seg::SegmentYear));
    QCOMPARE(field->selectedText(), QStringLiteral("2008"));

    // Up arrow key steps the year; Left moves to the day; digits go into it.
    QTest::keyClick(field, Qt::Key_Up);
    // The Up key steps the selected year from 2008 to 2009.
    QCOMPARE(field->text(), QStringLiteral("3/5/2009"));
    QTest::keyClick(field, Qt::Key_Left);
    QCOMPARE(field->selectedText(), QStringLiteral("5"));
    // "2" replaces the day 5 with 2, and "5" then forms 25.
    QTest::keyClick(field, '2');
    QCOMPARE(field->text(), QStringLiteral("3/2/2009"));
    QTest::keyClick(field, '5');
    QCOMPARE(field->text(), QStringLiteral("3/25/2009"));
    QCOMPARE(field->selectedText(), QStringLiteral("25"));
    QTest::keyClick(field, 'x');
    QCOMPARE(field->text(), QStringLiteral("3/25/2009"));
    // Three changes: the Up key and the two digits; the ignored "x" adds none.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(field->GetCurrentDate(), (SimpleDate{2009, 3, 25}));

    // Tab moves to the year, and from the last segment on to the next control.
    QTest::keyClick(field, Qt::Key_Tab);
    QCOMPARE(field->selectedText(), QStringLiteral("2009"));
    QVERIFY(field->hasFocus());
    // From the last segment, Tab leaves the field and the selection is cleared.
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(next->hasFocus());
    QCOMPARE(field->selectedText(), QString());
    QCOMPARE(field->text(), QStringLiteral("3/25/2009"));
    // Tab into a field selects its first segment.
    QCOMPARE(next->selectedText(), QStringLiteral("3"));

    // Selecting all from code becomes the first segment.
    next->selectAll();
    QCOMPARE(next->selectedText(), QStringLiteral("3"));

    // Up and Down from outside work only while a segment is selected.
    field->Up();
    // The field no longer has a segment selected, so Up changes nothing.
    QCOMPARE(field->text(), QStringLiteral("3/25/2009"));
    // next has its month selected, so Down steps 3 to 2.
    next->Down();
    QCOMPARE(next->text(), QStringLiteral("2/5/2008"));

    // No date given: today's date.
    Seams::today = [] { return QDate(2011, 10, 2); };
    // Called without a date, SetCurrentDate uses the overridden today.
    field->SetCurrentDate();
    QCOMPARE(field->text(), QStringLiteral("10/2/2011"));
}

// App is constructed and Event_Open called before any test, and quit is replaced with a no-op. The
// number of failures is returned and also set as the app's exit code.
int main(int argc, char **argv)
{
    App app(argc, argv);
    app.Event_Open();
    Seams::quit = [] {};
    TestDateField test;
    const int failures = QTest::qExec(&test, argc, argv);
    app.setExitCode(failures);
    return failures;
}

#include "tst_datefield.moc"
