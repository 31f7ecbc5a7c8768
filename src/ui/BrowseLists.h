#pragma once
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

// A one-column list of the main window's left edge (databases, schemas,
// tables and views). Its column is as wide as its width expression says, a
// percentage of the list's own width; a wider column runs past the right
// edge, as there is no horizontal scroll bar.
class BrowseList : public QTreeWidget {
    Q_OBJECT
public:
    explicit BrowseList(QWidget *parent = nullptr);

    // "150%": one and a half times the list's width.
    void setWidthExpression(const QString &expression);
    QString widthExpression() const { return m_widthExpression; }

    // The first cell of the selected row; empty when no row is selected.
    QString selectedText() const;
    // Index of the selected row, -1 for none.
    int selectedRow() const;
    // Removes every row. A selection is cleared first so that the list's
    // change handler learns that nothing is chosen any more.
    void deleteAllRows();
    // A cell as far as the list shows it: a column wider than the list runs
    // past its right edge, out of sight, and the rest of the window lies
    // there. An accessibility client's click on the middle of a row (a
    // voice control's "click t30"), where the row is as its accessible cell
    // says, went there and left the keyboard where it was.
    QRect visualRect(const QModelIndex &index) const override;
    // A click on the chosen row chooses it again (its change handler runs),
    // as a click on a row that is not chosen does.
    void setChoosesAgainOnClick(bool again) { m_choosesAgain = again; }

    // Type-ahead: each key of a typed name moves the highlight at once, and
    // the choice (a listing of the level below, or the search form's set-up,
    // each under the status window) is made once the typing has settled: the
    // platform's keyboard-search interval with no further key. Made on the
    // first key, it put the status window up before the second, whose hold
    // dropped the rest of the name. An arrow key or a click chooses at once,
    // in place of a typed choice still waiting; a key that ends the typing
    // (Return, Tab, a shortcut) or the keyboard leaving the list makes the
    // typed choice at once, before whatever follows.
    //
    // A key goes on with the name when it was typed within the platform's
    // keyboard-search interval of the one before, as the keys' own times
    // say: on a busy machine keys reach the program late and in bursts, and
    // measured by their arrival a name fell apart into several.
    void keyboardSearch(const QString &search) override;
    // A typed name waits to be chosen.
    bool typedChoicePending() const { return m_typedChoicePending; }
    // Makes the typed choice now (or once a running wait has ended).
    void chooseTyped();
    // True while a typed choice is being made: a wait it starts began in
    // the middle of the user's typing.
    static bool choosingTyped();

signals:
    // Return or Enter ended the typing: the choice was made first, and the
    // key's own command (the window's default button) is the chooser's to
    // run once the choice's wait has ended (the status window holds the key).
    void typingEndedByReturn();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void applyWidthExpression();
    QPersistentModelIndex selectedIndex() const;
    void dropTypedChoice();

    // When a key was typed: by its own time (the window system's clock)
    // where it has one, else by its arrival.
    struct KeyTime {
        ulong stamp = 0;
        qint64 arrived = -1;
    };
    // Whether now comes within the typing interval of the key before.
    bool goesOn(const KeyTime &now) const;

    QString m_widthExpression;
    QElapsedTimer m_arrivals;
    // The key being handled, and the last one typed into the name.
    ulong m_keyStamp = 0;
    KeyTime m_lastKey;
    QString m_typed;
    QTimer m_typingSettles;
    bool m_typedChoicePending = false;
    // What was chosen when the name's first key came: typing the name of
    // the row already selected chooses nothing, as a click on it does.
    QPersistentModelIndex m_selectedBeforeTyping;
    QMetaObject::Connection m_afterWait;
    bool m_choosesAgain = false;
    static bool s_choosingTyped;
};

// Gives every row of a list the same height.
class FixedRowHeightDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    FixedRowHeightDelegate(int rowHeight, QObject *parent) : QStyledItemDelegate(parent), m_rowHeight(rowHeight) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(m_rowHeight);
        return s;
    }

private:
    int m_rowHeight;
};

// A list's CellBackgroundPaint handler: paints the background of one cell
// (row and column as the list holds them now) before the cell is drawn.
// Answering true takes over the cell's whole drawing.
using CellBackgroundPaint = std::function<bool(QPainter *g, const QRect &cell, int row, int column)>;

// Runs paint for every cell of list before the list draws it; every row is
// rowHeight pixels high.
void bindCellBackgroundPaint(QTreeWidget *list, int rowHeight, CellBackgroundPaint paint);

namespace modCommon {
// Marks the selected row of a browse list: only its first cell is bold.
void BoldHighlightedCell(QTreeWidget *list);
} // namespace modCommon
