#pragma once
#include "DateSegmentEditor.h"
#include "platform/SimpleDate.h"

#include <QLineEdit>

// The segmented date field: a read-only, right-aligned line showing one date
// in the system's short-date order. A click, the focus, Tab and the arrow keys
// select one whole segment; digits and up/down steps change it. The behaviour
// lives in DateSegmentEditor; this class shows its text and selection and
// passes the widget's events to it. On gaining the focus it records itself
// (its control array name and index) in the main window's date-focus state.
class DateFieldZRN : public QLineEdit {
    Q_OBJECT
public:
    explicit DateFieldZRN(QWidget *parent = nullptr);

    SimpleDate GetCurrentDate() const { return m_editor.CurrentDate; }
    void SetCurrentDate(const SimpleDate &d);
    // No date given: today's date.
    void SetCurrentDate();
    void Up();
    void Down();
    static int DaysInMonth(const SimpleDate &d) { return DateSegmentEditor::DaysInMonth(d); }

    // True between the field's focus-in and focus-out.
    bool HasFocus() const { return m_editor.HasFocus; }
    // The selected segment kind (DateSegmentEditor::Segment).
    int selectedSegment() const { return m_editor.iLastFrameType; }
    const DateSegmentEditor &editor() const { return m_editor; }

    // Today's date as the date fields and the calendar take it (Seams::today).
    static SimpleDate today();

    // The handlers of the field's events, public so that tests can raise them.
    bool Event_KeyDown(const QString &key);
    bool Event_MouseDown(int x, int y);
    void Event_GotFocus();
    void Event_LostFocus();
    void Event_SelChange();

signals:
    // Raised whenever a key, a step or SetCurrentDate sets the date, also to the same value.
    void DateChanged(DateFieldZRN *field);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void showEditorState();

    DateSegmentEditor m_editor;
    bool m_inFocusChange = false;
};
