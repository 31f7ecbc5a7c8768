/*
 * Exercises the calendar popup with Qt Test: its year and month lists, its grid of day buttons,
 * and how a chosen day goes back to a criteria row's date field in the main window. The calendar
 * and main window are single shared instances, so each test slot builds on the state the previous
 * slots left. initTestCase pins today's date and the short-date conventions through their seams,
 * creates any missing date fields, and activates the main window before any test runs. The helpers
 * below read the day grid back as a compact string so that each layout check is one comparison.
 */
#include "app/App.h"
#include "datefield/DateFieldZRN.h"
#include "datefield/ShortDateConventions.h"
#include "datefield/wdwCalendar.h"
#include "mainwindow/wdwMain.h"
#include "ui/Controls.h"
#include "ui/Seams.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Number of criteria rows; every loop over the date fields covers rows 0 to 11 of both the lower
// and upper fields.
constexpr int kRows = 12;

// Looks the field up by control name and row index under the main window; a null result means no
// such field exists yet.
DateFieldZRN *dateField(const char *name, int row)
{
    return findControlAs<DateFieldZRN>(wdwMain::instance(), QString::fromLatin1(name), row);
}

// The criteria rows' date fields, made here while the main window's form
// does not have them, and shown (with their page) so that they can take the focus.
void ensureDateFields()
{
    wdwMain *main = wdwMain::instance();
    for (const char *name : {"dtcValueLowerRange", "dtcValueUpperRange"}) {
        for (int row = 0; row < kRows; ++row) {
            DateFieldZRN *field = dateField(name, row);
            if (!field) {
                field = new DateFieldZRN(main->centralWidget() ? main->centralWidget() : main);
                nameControl(field, QString::fromLatin1(name), row);
                // Rows are stacked 33 pixels apart, so row 2 sits at y = 65 + 66 = 131.
                field->setGeometry(585 + (name[11] == 'U' ? 160 : 0), 65 + 33 * row, 100, 22);
            }
            field->show();
            // Walks up from the field to the main window, making each ancestor the current page of
            // any stacked widget that holds it, so the field can really be shown and focused.
            for (QWidget *w = field; w && w != main; w = w->parentWidget())
                if (auto *pages = qobject_cast<QStackedWidget *>(w->parentWidget()))
                    pages->setCurrentWidget(w);
        }
    }
}

// The year list starts at FirstYear and the month list at January, so both indexes are offsets;
// the tests rely on the combos' change to re-lay out the grid.
void showMonth(wdwCalendar *cal, int year, int month)
{
    cal->popYear->setCurrentIndex(year - wdwCalendar::FirstYear);
    cal->popMonth->setCurrentIndex(month - 1);
}

// Visible day buttons as "first..last", each checked to carry its day.
QString visibleRange(const wdwCalendar *cal, int firstWeekday)
{
    int first = -1;
    int last = -1;
    // Button k must show day k + 2 - firstWeekday; with a Saturday start (7), button 6 shows 1.
    // The first wrong label ends the scan with an error text.
    for (int k = 0; k < wdwCalendar::DayButtonCount; ++k) {
        if (cal->cmdDayNum[k]->isHidden())
            continue;
        if (first < 0)
            first = k;
        last = k;
        if (cal->cmdDayNum[k]->text() != QString::number(k + 2 - firstWeekday))
            return QStringLiteral("button %1 shows %2").arg(k).arg(cal->cmdDayNum[k]->text());
    }
    // A second pass checks that no hidden button lies between the first and last shown ones, so
    // the range is contiguous.
    for (int k = first; k <= last; ++k)
        if (cal->cmdDayNum[k]->isHidden())
            return QStringLiteral("gap at %1").arg(k);
    // Error texts never contain "..", which closingReleasesWindow uses to tell a good layout from
    // a failure.
    return QStringLiteral("%1..%2").arg(first).arg(last);
}

QPushButton *buttonForDay(const wdwCalendar *cal, int day)
{
    // Only visible buttons count, so a day the month does not have, such as 31 in April, yields
    // null.
    for (QPushButton *b : cal->cmdDayNum)
        if (!b->isHidden() && b->text() == QString::number(day))
            return b;
    return nullptr;
}

} // namespace

// Qt Test runs these private slots in declaration order, each _data slot feeding the test of the
// same name, so a later test can depend on an earlier one.
class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnCurrentMonth();
    void controlsPlacedAsGrid();
    void grid_data();
    void grid();
    void updateAgainChangesNothing();
    void dayFillsFieldOfRow_data();
    void dayFillsFieldOfRow();
    void keepsMonthBetweenUses();
    void escapeHidesWithoutChoice();
    void closingReleasesWindow_data();
    void closingReleasesWindow();
};

void TestCalendar::initTestCase()
{
    // Pinning today to 17 May 2010 fixes the month the calendar opens on.
    Seams::today = [] { return QDate(2010, 5, 17); };
    ShortDateConventions::current = [] { return ShortDateConventions::fixed(QStringLiteral("ymd"), QStringLiteral("-"), true, true); };
    ensureDateFields();
    // The window must be active because dayFillsFieldOfRow expects a date field to take the focus.
    wdwMain::instance()->show();
    wdwMain::instance()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wdwMain::instance()));
}

void TestCalendar::opensOnCurrentMonth()
{
    wdwCalendar *cal = wdwCalendar::instance();
    QCOMPARE(cal->windowTitle(), QStringLiteral("Calendar"));
    // 1904 through 2039 inclusive is 2039 - 1904 + 1 = 136 years.
    QCOMPARE(cal->popYear->count(), 136);
    QCOMPARE(cal->popYear->itemText(0), QStringLiteral("1904"));
    QCOMPARE(cal->popYear->itemText(135), QStringLiteral("2039"));
    QCOMPARE(cal->popMonth->currentText(), QStringLiteral("May"));
    QCOMPARE(cal->popYear->currentText(), QStringLiteral("2010"));
    // The calendar's date is the first of the shown month, not today's 17th.
    QCOMPARE(cal->whichDate(), (SimpleDate{2010, 5, 1}));
    // 1 May 2010 is a Saturday.
    QCOMPARE(visibleRange(cal, 7), QStringLiteral("6..36"));
}

void TestCalendar::controlsPlacedAsGrid()
{
    wdwCalendar *cal = wdwCalendar::instance();
    QCOMPARE(cal->size(), QSize(194, 208));
    QString letters;
    // Each weekday heading is found by name and index, and together they must spell the week from
    // Sunday.
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(findControl(cal, QStringLiteral("txtDayOfWeek"), i), cal->txtDayOfWeek[i]);
        letters += cal->txtDayOfWeek[i]->text();
    }
    QCOMPARE(letters, QStringLiteral("SMTWTFS"));
    for (int k = 0; k < wdwCalendar::DayButtonCount; ++k) {
        QPushButton *b = cal->cmdDayNum[k];
        QCOMPARE(findControl(cal, QStringLiteral("cmdDayNum"), k), b);
        // Each day stands in its weekday's column, one week a row.
        QCOMPARE(b->geometry(), QRect(10 + 25 * (k % 7), 61 + 23 * (k / 7), 24, 22));
        QCOMPARE(b->x(), cal->txtDayOfWeek[k % 7]->x());
        // Day buttons take no focus, so clicking one leaves the focus free to return to the main
        // window's field.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
}

void TestCalendar::grid_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("firstWeekday"); // 1 Sunday .. 7 Saturday
    QTest::addColumn<QString>("buttons");
    QTest::newRow("31 days from Saturday") << 2008 << 3 << 7 << "6..36";
    QTest::newRow("February from Sunday") << 2009 << 2 << 1 << "0..27";
    QTest::newRow("leap February from Sunday") << 2004 << 2 << 1 << "0..28";
    // From a Friday (6), day 1 lands on button 5, and 29 days end on button 33.
    QTest::newRow("leap February 2008") << 2008 << 2 << 6 << "5..33";
    QTest::newRow("30 days from Friday") << 2039 << 4 << 6 << "5..34";
    QTest::newRow("first year offered") << 1904 << 1 << 6 << "5..35";
    QTest::newRow("last month offered") << 2039 << 12 << 5 << "4..34";
    // 2000 is a leap year, so February runs 29 days from button 2 to button 30.
    QTest::newRow("February 2000") << 2000 << 2 << 3 << "2..30";
}

void TestCalendar::grid()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, firstWeekday);
    wdwCalendar *cal = wdwCalendar::instance();
    showMonth(cal, year, month);
    QCOMPARE(cal->whichDate(), (SimpleDate{year, month, 1}));
    // Checks the row's firstWeekday against SimpleDate itself, so a wrong table row fails here
    // rather than in the grid check.
    QCOMPARE((SimpleDate{year, month, 1}).dayOfWeek(), firstWeekday);
    QTEST(visibleRange(cal, firstWeekday), "buttons");
    QCOMPARE(cal->popMonth->currentIndex(), month - 1);
    QCOMPARE(cal->popYear->currentText().toInt(), year);
}

void TestCalendar::updateAgainChangesNothing()
{
    wdwCalendar *cal = wdwCalendar::instance();
    showMonth(cal, 2008, 3);
    const QString before = visibleRange(cal, 7);
    // Re-running the layout and both change handlers on the same month must be idempotent.
    cal->Update();
    cal->popMonth_Change();
    cal->popYear_Change();
    QCOMPARE(visibleRange(cal, 7), before);
    QCOMPARE(cal->whichDate(), (SimpleDate{2008, 3, 1}));
}

void TestCalendar::dayFillsFieldOfRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("lowerFlag");
    QTest::addColumn<bool>("upperFlag");
    QTest::addColumn<bool>("upperTarget");
    QTest::newRow("row 0, lower had focus") << 0 << true << false << false;
    QTest::newRow("row 5, upper had focus") << 5 << false << true << true;
    QTest::newRow("row 11, no field had focus") << 11 << false << false << false;
    // With both flags set, the lower field is still the target.
    QTest::newRow("row 3, both flags") << 3 << true << true << false;
}

void TestCalendar::dayFillsFieldOfRow()
{
    QFETCH(int, row);
    QFETCH(bool, lowerFlag);
    QFETCH(bool, upperFlag);
    QFETCH(bool, upperTarget);
    wdwMain *main = wdwMain::instance();
    // Every field is reset to one known date, so any change other than the target's shows up
    // below.
    for (int r = 0; r < kRows; ++r) {
        dateField("dtcValueLowerRange", r)->SetCurrentDate(SimpleDate{2001, 1, 1});
        dateField("dtcValueUpperRange", r)->SetCurrentDate(SimpleDate{2001, 1, 1});
    }
    main->ShowValuesCalendarFieldIndex = row;
    main->LowerDateRangeHasFocus = lowerFlag;
    main->UpperDateRangeHasFocus = upperFlag;

    wdwCalendar *cal = wdwCalendar::instance();
    cal->show();
    QVERIFY(QTest::qWaitForWindowExposed(cal));
    showMonth(cal, 2012, 2);
    // 29 February 2012 exists only because 2012 is a leap year, and the click both fills the field
    // and hides the calendar.
    QTest::mouseClick(buttonForDay(cal, 29), Qt::LeftButton);

    DateFieldZRN *target = dateField(upperTarget ? "dtcValueUpperRange" : "dtcValueLowerRange", row);
    QCOMPARE(target->GetCurrentDate(), (SimpleDate{2012, 2, 29}));
    QVERIFY(cal->isHidden());
    QCOMPARE(main->focusWidget(), target);
    // Every other date field is untouched.
    for (int r = 0; r < kRows; ++r) {
        for (const char *name : {"dtcValueLowerRange", "dtcValueUpperRange"}) {
            DateFieldZRN *f = dateField(name, r);
            if (f != target)
                QCOMPARE(f->GetCurrentDate(), (SimpleDate{2001, 1, 1}));
        }
    }
    // The calendar stays on the first of the month.
    QCOMPARE(cal->whichDate(), (SimpleDate{2012, 2, 1}));
    // The main window is active again and the field has recorded itself.
    QTRY_VERIFY(target->HasFocus());
    QCOMPARE(main->DateRangeHasFocusIndex, row);
    QCOMPARE(main->UpperDateRangeHasFocus, upperTarget);
    QCOMPARE(main->LowerDateRangeHasFocus, !upperTarget);
    // With the focus, the first segment is selected.
    QCOMPARE(target->selectedText(), QStringLiteral("2012"));
}

void TestCalendar::keepsMonthBetweenUses()
{
    wdwMain *main = wdwMain::instance();
    main->ShowValuesCalendarFieldIndex = 2;
    main->LowerDateRangeHasFocus = true;
    main->UpperDateRangeHasFocus = false;
    wdwCalendar *cal = wdwCalendar::instance();
    cal->show();
    showMonth(cal, 2008, 3);
    // Day 31 of March 2008 is button 36, since 1 March 2008 is a Saturday.
    QTest::mouseClick(buttonForDay(cal, 31), Qt::LeftButton);
    QCOMPARE(dateField("dtcValueLowerRange", 2)->GetCurrentDate(), (SimpleDate{2008, 3, 31}));
    QVERIFY(cal->isHidden());

    // Shown again (for another row): the month shown last, not today's, not the field's.
    main->ShowValuesCalendarFieldIndex = 6;
    dateField("dtcValueLowerRange", 6)->SetCurrentDate(SimpleDate{1999, 9, 9});
    // The calendar keeps the month last shown rather than reading the field's 1999 date or today's
    // month.
    cal->show();
    QCOMPARE(cal->popMonth->currentText(), QStringLiteral("March"));
    QCOMPARE(cal->popYear->currentText(), QStringLiteral("2008"));
    // April is laid out from its own first day: 30 days, from a Tuesday.
    cal->popMonth->setCurrentIndex(3);
    QCOMPARE(visibleRange(cal, 3), QStringLiteral("2..31"));
    QVERIFY(!buttonForDay(cal, 31));
    cal->hide();
}

void TestCalendar::escapeHidesWithoutChoice()
{
    wdwMain *main = wdwMain::instance();
    main->ShowValuesCalendarFieldIndex = 1;
    main->LowerDateRangeHasFocus = true;
    dateField("dtcValueLowerRange", 1)->SetCurrentDate(SimpleDate{2001, 1, 1});
    wdwCalendar *cal = wdwCalendar::instance();
    cal->show();
    showMonth(cal, 2020, 7);
    // Escape hides the calendar but keeps the month it showed and writes no date.
    QTest::keyClick(cal, Qt::Key_Escape);
    QVERIFY(cal->isHidden());
    QCOMPARE(cal->whichDate(), (SimpleDate{2020, 7, 1}));
    QCOMPARE(dateField("dtcValueLowerRange", 1)->GetCurrentDate(), (SimpleDate{2001, 1, 1}));
    // A key other than Escape makes Event_KeyDown return false.
    QVERIFY(!cal->Event_KeyDown(QStringLiteral("a")));
}

void TestCalendar::closingReleasesWindow_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::newRow("in range") << QDate(2024, 2, 10) << "February" << "2024";
    // A clock outside the years offered opens on the nearest year offered.
    QTest::newRow("after 2039") << QDate(2051, 8, 3) << "August" << "2039";
    QTest::newRow("before 1904") << QDate(1890, 1, 3) << "January" << "1904";
}

void TestCalendar::closingReleasesWindow()
{
    QFETCH(QDate, today);
    // Seams::today is replaced here and not restored, so this slot is last in the run.
    Seams::today = [today] { return today; };
    QPointer<wdwCalendar> old = wdwCalendar::instance();
    old->show();
    old->close();
    // The QPointer turns null once the closed window is deleted, which QTRY waits for through the
    // event loop.
    QTRY_VERIFY(!old);
    QVERIFY(!wdwCalendar::existing());
    // With no instance left, instance() builds a new calendar that reads the substituted clock.
    wdwCalendar *cal = wdwCalendar::instance();
    QTEST(cal->popMonth->currentText(), "month");
    QTEST(cal->popYear->currentText(), "year");
    const SimpleDate first = cal->whichDate();
    QCOMPARE(first.day, 1);
    // Only the weekday of the first day is known, so the check only requires a contiguous,
    // correctly labelled range.
    QCOMPARE(visibleRange(cal, first.dayOfWeek()).contains(QLatin1String("..")), true);
}

int main(int argc, char **argv)
{
    App app(argc, argv);
    app.Event_Open();
    // Replacing Seams::quit with a no-op means any call to it during the tests does nothing.
    Seams::quit = [] {};
    TestCalendar test;
    const int failures = QTest::qExec(&test, argc, argv);
    // The number of failed tests becomes both the app's exit code and main's return value.
    app.setExitCode(failures);
    return failures;
}

#include "tst_calendar.moc"
