#pragma once
#include "platform/SimpleDate.h"

#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

// The month calendar from which a date criterion's date is picked: a month
// and a year popup, weekday letters and a grid of day buttons, weeks starting
// on Sunday. A day writes its date into the lower or upper date field of the
// criteria row recorded in the main window, focuses that field and hides the
// calendar; Esc hides it. The window is only hidden between uses, so it keeps
// the month it showed last.
class wdwCalendar : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstYear = 1904;
    static constexpr int LastYear = 2039;
    static constexpr int DayButtonCount = 37;

    // The single instance, made (and opened on the current month) on first use.
    static wdwCalendar *instance();
    static wdwCalendar *existing();

    wdwCalendar();
    ~wdwCalendar() override;

    // Shows the month of whichDate in the popups and the grid.
    void Update();
    void popMonth_Change();
    void popYear_Change();
    void cmdDayNum_Action(QPushButton *button);
    // Never consumes a key; Esc hides the calendar.
    bool Event_KeyDown(const QString &key);

    // The first day of the month shown.
    SimpleDate whichDate() const { return m_whichDate; }

    QComboBox *popMonth = nullptr;
    QComboBox *popYear = nullptr;
    std::array<QPushButton *, DayButtonCount> cmdDayNum{};
    std::array<QLabel *, 7> txtDayOfWeek{};

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    // The window settings.
    void Layout();
    // The controls with their settings and handlers.
    void CreateControls();
    void Event_Open();

    // The area that holds the controls.
    QWidget *content = nullptr;
    SimpleDate m_whichDate;
};
