/*
 * Joins a read-only QLineEdit to a DateSegmentEditor. The widget's keys, Tab, clicks, focus moves
 * and selection changes become editor calls. The editor's displayChanged callback copies its Text
 * and selection back into the widget. Around QLineEdit's own focus handling, m_inFocusChange is
 * set so that the selection signals raised there do not reach the editor. On focus-in the field
 * also reports itself to the current DateFieldHost.
 */
#include "DateFieldZRN.h"

#include "datefield/DateFieldHost.h"
#include "ui/Controls.h"
#include "ui/Seams.h"

#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

DateFieldZRN::DateFieldZRN(QWidget *parent) : QLineEdit(parent)
{
    // DateChanged comes from the editor's callback, so it fires for digits and steps as well as
    // for SetCurrentDate.
    m_editor.displayChanged = [this] { showEditorState(); };
    m_editor.dateChanged = [this] { emit DateChanged(this); };
    connect(this, &QLineEdit::selectionChanged, this, &DateFieldZRN::Event_SelChange);
    connect(this, &QLineEdit::cursorPositionChanged, this, &DateFieldZRN::Event_SelChange);

    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_editor.Open(today());
}

SimpleDate DateFieldZRN::today()
{
    const QDate d = Seams::today();
    return SimpleDate{d.year(), d.month(), d.day()};
}

void DateFieldZRN::SetCurrentDate(const SimpleDate &d)
{
    m_editor.SetCurrentDate(d);
}

void DateFieldZRN::SetCurrentDate()
{
    m_editor.SetCurrentDate(today());
}

void DateFieldZRN::Up()
{
    m_editor.Up();
}

void DateFieldZRN::Down()
{
    m_editor.Down();
}

void DateFieldZRN::showEditorState()
{
    if (text() != m_editor.Text)
        setText(m_editor.Text);
    // Both branches emit selectionChanged or cursorPositionChanged, which come back through
    // Event_SelChange. The editor ignores them because its redraw holds assigningSelection set.
    if (m_editor.SelLength > 0) {
        setSelection(m_editor.SelStart, m_editor.SelLength);
    } else {
        deselect();
        setCursorPosition(m_editor.SelStart);
    }
}

bool DateFieldZRN::Event_KeyDown(const QString &key)
{
    return m_editor.KeyDown(key);
}

bool DateFieldZRN::Event_MouseDown(int x, int y)
{
    // The focus comes first so that the editor's GotFocus selects the first segment. The click
    // then moves the selection to the segment under the pointer.
    if (!m_editor.HasFocus)
        setFocus(Qt::MouseFocusReason);
    m_editor.MouseDown(cursorPositionAt(QPoint(x, y)));
    return true;
}

void DateFieldZRN::Event_GotFocus()
{
    m_editor.GotFocus();
    // The calendar reads which date field of which row had the focus last.
    if (DateFieldHost *host = DateFieldHost::current())
        host->dateFieldFocused(this);
}

void DateFieldZRN::Event_LostFocus()
{
    m_editor.LostFocus();
}

void DateFieldZRN::Event_SelChange()
{
    // The text field's own selection changes while the focus moves are
    // superseded by the focus handlers.
    if (m_inFocusChange)
        return;
    m_editor.SelChange(hasSelectedText() ? selectionStart() : cursorPosition(), int(selectedText().size()));
}

bool DateFieldZRN::event(QEvent *e)
{
    // The field accepts tabs: Tab moves between segments and only leaves the
    // field, as usual, when the handler does not take it.
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // Only a plain Tab is taken here, so Shift+Tab keeps the usual backward focus move. Tab is
        // caught in event because QWidget::event moves the focus on Tab before keyPressEvent would
        // see it.
        if (ke->key() == Qt::Key_Tab && !(ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            // On the last segment the editor does not consume Tab, and the focus leaves the field.
            if (Event_KeyDown(QString(QChar(DateSegmentEditor::CodeTab)))) {
                e->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(e);
}

void DateFieldZRN::keyPressEvent(QKeyEvent *e)
{
    QString key;
    switch (e->key()) {
    case Qt::Key_Left: key = QChar(DateSegmentEditor::CodeLeft); break;
    case Qt::Key_Right: key = QChar(DateSegmentEditor::CodeRight); break;
    case Qt::Key_Up: key = QChar(DateSegmentEditor::CodeUp); break;
    case Qt::Key_Down: key = QChar(DateSegmentEditor::CodeDown); break;
    // Digits and other keys pass as their text, while arrows map to the editor's control codes.
    default: key = e->text(); break;
    }
    if (Event_KeyDown(key)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateFieldZRN::focusInEvent(QFocusEvent *e)
{
    m_inFocusChange = true;
    QLineEdit::focusInEvent(e);
    m_inFocusChange = false;
    // Runs after QLineEdit's own focus-in has finished, so its caret handling cannot override the
    // first-segment selection.
    Event_GotFocus();
}

void DateFieldZRN::focusOutEvent(QFocusEvent *e)
{
    Event_LostFocus();
    m_inFocusChange = true;
    QLineEdit::focusOutEvent(e);
    m_inFocusChange = false;
}

void DateFieldZRN::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // The base press handler is never called, so QLineEdit places no caret or selection of its
    // own.
    if (Event_MouseDown(p.x(), p.y()))
        e->accept();
}

void DateFieldZRN::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A second click is a click like the first; no word selection.
    mousePressEvent(e);
}

void DateFieldZRN::mouseMoveEvent(QMouseEvent *e)
{
    // The click was taken whole: no drag selection.
    e->accept();
}

void DateFieldZRN::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
}
