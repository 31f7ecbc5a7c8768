/*
 * The month calendar window from which a date is picked. Construction lays out the dialog, builds
 * the month and year popups, the weekday letters and the 37 day buttons, then opens on today's
 * month. m_whichDate holds the first day of the month shown. The popup handlers change its month
 * or year and call Update, which sets the popups with their signals blocked and labels or hides
 * each day button. A day click copies m_whichDate with that day into the date field that
 * DateFieldHost names as the target, focuses that field and hides the window, as Esc also does.
 */
#include "wdwCalendar.h"

#include "DateFieldZRN.h"
#include "datefield/DateFieldHost.h"
#include "ui/Controls.h"
#include "ui/DialogBehaviour.h"
#include "ui/WindowInstance.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

wdwCalendar *wdwCalendar::instance()
{
    return WindowInstance<wdwCalendar>::get();
}

wdwCalendar *wdwCalendar::existing()
{
    return WindowInstance<wdwCalendar>::existing();
}

// The window is parented to the current host's window when there is a host, so the sheet attaches
// to it. The order of the three calls matters: Event_Open fills popYear and calls Update, and both
// need the controls that CreateControls makes.
wdwCalendar::wdwCalendar()
    : QWidget(DateFieldHost::current() ? DateFieldHost::current()->hostWindow() : nullptr)
{
    Layout();
    CreateControls();
    Event_Open();
}

wdwCalendar::~wdwCalendar() = default;

void wdwCalendar::Layout()
{
    content = setUpDialog(this, {
        .name = QStringLiteral("wdwCalendar"),
        .title = QStringLiteral("Calendar"),
        .flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
        .contentSize = QSize(194, 208),
        // A sheet on the main window: it takes the window's input while shown.
        .modality = Qt::WindowModal,
        // Closing (the close box) releases the window; the next use makes a new one.
        .deleteOnClose = true,
        .placement = DialogPlacement::Sheet,
        // Every key reaches Event_KeyDown, which consumes none.
        .keys = std::nullopt,
    });
}

void wdwCalendar::CreateControls()
{
    const QFont small = smallSystemFont();

    popMonth = new QComboBox(content);
    popMonth->setObjectName(QStringLiteral("popMonth"));
    popMonth->setFont(small);
    popMonth->setGeometry(10, 10, 90, 16);
    popMonth->addItems({QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                        QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July"),
                        QStringLiteral("August"), QStringLiteral("September"), QStringLiteral("October"),
                        QStringLiteral("November"), QStringLiteral("December")});
    // This is set before the handler is connected, so it runs no popMonth_Change during
    // construction.
    popMonth->setCurrentIndex(0);
    connect(popMonth, &QComboBox::currentIndexChanged, this, [this] { popMonth_Change(); });

    popYear = new QComboBox(content);
    popYear->setObjectName(QStringLiteral("popYear"));
    popYear->setFont(small);
    popYear->setGeometry(105, 10, 80, 16);
    popYear->setMaxVisibleItems(20);
    // The year popup is still empty here; Event_Open fills it under a signal blocker.
    connect(popYear, &QComboBox::currentIndexChanged, this, [this] { popYear_Change(); });

    // 37 buttons are enough for the longest spread: a 31-day month starting on Saturday puts day 1
    // on button 6 and day 31 on button 36.
    for (int k = 0; k < DayButtonCount; ++k) {
        auto *button = new QPushButton(content);
        nameControl(button, QStringLiteral("cmdDayNum"), k);
        button->setFont(small);
        // The buttons sit in seven columns, 25 pixels apart, and rows 23 pixels apart. For
        // example, button 9 is in column 2, row 1, at x 60 and y 84.
        button->setGeometry(10 + 25 * (k % 7), 61 + 23 * (k / 7), 24, 22);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        // The button itself is captured, because cmdDayNum_Action reads the day from its text.
        connect(button, &QPushButton::clicked, this, [this, button] { cmdDayNum_Action(button); });
        cmdDayNum[k] = button;
    }

    static const char *const letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    QFont bold = small;
    bold.setBold(true);
    for (int i = 0; i < 7; ++i) {
        auto *label = new QLabel(QString::fromLatin1(letters[i]), content);
        nameControl(label, QStringLiteral("txtDayOfWeek"), i);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(10 + 25 * i, 41, 24, 16);
        txtDayOfWeek[i] = label;
    }
}

void wdwCalendar::Event_Open()
{
    {
        // The year handler must not run before whichDate exists.
        const QSignalBlocker blocker(popYear);
        popYear->clear();
        for (int year = FirstYear; year <= LastYear; ++year)
            popYear->addItem(QString::number(year));
    }
    // A clock outside the years offered opens on the nearest year offered.
    const SimpleDate today = DateFieldZRN::today();
    // Day 1 is used, so dayOfWeek in Update gives the weekday on which the month starts. For
    // example, a clock reading of March 2050 opens on 1 March 2039.
    m_whichDate = SimpleDate{std::clamp(today.year, FirstYear, LastYear), today.month, 1};
    Update();
}

void wdwCalendar::Update()
{
    {
        // Selecting the month shown is no change of month.
        const QSignalBlocker monthBlocker(popMonth);
        const QSignalBlocker yearBlocker(popYear);
        popMonth->setCurrentIndex(m_whichDate.month - 1);
        // The popup's index is the year minus FirstYear, so 2024 is at index 120; the popup holds
        // every year from FirstYear to LastYear in order.
        popYear->setCurrentIndex(m_whichDate.year - FirstYear);
    }

    const int days = SimpleDate::daysInMonth(m_whichDate.year, m_whichDate.month);
    const int firstWeekday = m_whichDate.dayOfWeek(); // 1 Sunday .. 7 Saturday
    for (int k = 0; k < DayButtonCount; ++k) {
        // Button k shows day k + 2 − firstWeekday. For a month starting on Wednesday (4), button 2
        // gives day 0 and is hidden, and button 3 shows day 1. Days past the month's length are
        // hidden too.
        const int day = k + 2 - firstWeekday;
        QPushButton *button = cmdDayNum[k];
        if (day >= 1 && day <= days) {
            button->setText(QString::number(day));
            button->setVisible(true);
        } else {
            button->setVisible(false);
        }
    }
}

void wdwCalendar::popMonth_Change()
{
    // The index is −1 when nothing is selected, and then the month stays as it is.
    if (popMonth->currentIndex() < 0)
        return;
    m_whichDate.month = popMonth->currentIndex() + 1;
    Update();
}

void wdwCalendar::popYear_Change()
{
    bool ok = false;
    // The year is parsed from the item's text rather than derived from the index; text that is not
    // a number leaves the year unchanged.
    const int year = popYear->currentText().toInt(&ok);
    if (!ok)
        return;
    m_whichDate.year = year;
    Update();
}

void wdwCalendar::cmdDayNum_Action(QPushButton *button)
{
    SimpleDate chosen = m_whichDate;
    // Only visible buttons can be clicked, and Update gives each of them a day of the month shown,
    // so the text is a valid day.
    chosen.day = button->text().toInt();

    DateFieldHost *host = DateFieldHost::current();
    DateFieldZRN *target = host ? host->calendarTargetField() : nullptr;
    if (target) {
        target->SetCurrentDate(chosen);
        target->setFocus(Qt::OtherFocusReason);
    }
    // hide rather than close: close would delete the window (deleteOnClose), whereas hiding keeps
    // the instance and the month it shows.
    hide();
    // Back to the main window, so that the field really has the focus (and
    // records itself) without waiting for the window system to pick a window.
    if (target)
        target->activateWindow();
}

bool wdwCalendar::Event_KeyDown(const QString &key)
{
    // 27 is the Escape character; keyPressEvent turns Qt::Key_Escape into it.
    if (key.size() == 1 && key.at(0).unicode() == 27)
        hide();
    return false;
}

void wdwCalendar::keyPressEvent(QKeyEvent *e)
{
    const QString key = e->key() == Qt::Key_Escape ? QString(QChar(27)) : e->text();
    Event_KeyDown(key);
    // The base handler lets the key travel on, in keeping with Event_KeyDown consuming no key.
    QWidget::keyPressEvent(e);
}
