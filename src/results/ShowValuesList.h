#pragma once
#include <QColor>
#include <QStringView>
#include <QTreeWidget>
#include <functional>

class QPainter;
class QRect;

namespace ShowValues {

// The number a value counts as when numeric values are compared: the number
// at the start of the text (leading blanks and a sign allowed, a period as
// the decimal point, an optional exponent; an amount, "$1,000.00", by its
// amount), or 0 when the text does not start with one.
double leadingNumber(QStringView text);

// Even rows white, odd rows pale blue.
QColor rowBackground(int row);

} // namespace ShowValues

// The values list of the Show Values window: one column of texts, rows 20
// pixels high. Every cell's background, and the rows it paints below its
// last value, come from cellBackgroundPaint. It sorts only when asked
// (sortValues), numerically or by the list's own text order.
class ShowValuesList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;

    explicit ShowValuesList(QWidget *parent = nullptr);

    // Paints one cell's background (row and column as the list holds them
    // now, rows past the last value included); answering true takes over
    // the cell's whole drawing.
    std::function<bool(QPainter *g, const QRect &cell, int row, int column)> cellBackgroundPaint;

    // Adds one value as the last row.
    void addValue(const QString &text);
    // Adds values as the last rows, in their order, in one insertion.
    void addValues(const QStringList &texts);
    // The text of column 0 of row.
    QString valueAt(int row) const;
    // Sorts the rows by column: by leadingNumber when numeric, otherwise by
    // the list's text order. Equal numbers keep their order, and the
    // selection stays with its rows.
    void sortValues(int column, Qt::SortOrder order, bool numeric);
    // Whether the sort under way compares numbers.
    bool sortsNumerically() const { return m_numericSort; }

signals:
    // A double-click anywhere in the list, on a row or below the last one.
    void listDoubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_numericSort = false;
};
