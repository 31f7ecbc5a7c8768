#include "ShowValuesList.h"

#include "core/results/CellNumbers.h"
#include "ui/BrowseLists.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace ShowValues {

double leadingNumber(QStringView text)
{
    // As the results list reads a cell, so that both order alike.
    return resultsCellNumber(text, false);
}

QColor rowBackground(int row)
{
    return row % 2 == 0 ? QColor(255, 255, 255) : QColor(237, 243, 254);
}

} // namespace ShowValues

namespace {

// One value row. Its number is worked out once per numeric sort, so that the
// sort compares stored numbers rather than parsing texts at every step.
class ShowValuesItem : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    explicit ShowValuesItem(const QString &text) : QTreeWidgetItem(QStringList{text}, Type) {}

    double number = 0;

    bool operator<(const QTreeWidgetItem &other) const override
    {
        const auto *list = static_cast<const ShowValuesList *>(treeWidget());
        // Strictly less, so that equal numbers are equivalent and the sort's
        // order stays consistent (they keep their order: the sort is stable).
        if (list && list->sortsNumerically() && other.type() == Type)
            return number < static_cast<const ShowValuesItem &>(other).number;
        return QTreeWidgetItem::operator<(other);
    }
};

} // namespace

ShowValuesList::ShowValuesList(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(0);
    // Up to the row cap of values: fixed heights keep scrolling and layout cheap.
    setUniformRowHeights(true);
    bindCellBackgroundPaint(this, RowHeight, [this](QPainter *g, const QRect &cell, int row, int column) {
        return cellBackgroundPaint && cellBackgroundPaint(g, cell, row, column);
    });
    setSortingEnabled(false);
}

void ShowValuesList::addValue(const QString &text)
{
    addTopLevelItem(new ShowValuesItem(text));
}

void ShowValuesList::addValues(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    QList<QTreeWidgetItem *> items;
    items.reserve(texts.size());
    for (const QString &text : texts)
        items << new ShowValuesItem(text);
    addTopLevelItems(items);
}

QString ShowValuesList::valueAt(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(0) : QString();
}

void ShowValuesList::sortValues(int column, Qt::SortOrder order, bool numeric)
{
    if (column < 0 || column >= columnCount())
        return;
    m_numericSort = numeric;
    if (numeric) {
        for (int r = 0, n = topLevelItemCount(); r < n; ++r) {
            QTreeWidgetItem *item = topLevelItem(r);
            if (item->type() == ShowValuesItem::Type)
                static_cast<ShowValuesItem *>(item)->number = ShowValues::leadingNumber(item->text(column));
        }
    }
    {
        // Marked quietly: the heading's change signal is what asks for a sort.
        const QSignalBlocker quiet(header());
        header()->setSortIndicator(column, order);
    }
    // The model's stable sort keeps the selection with its rows.
    model()->sort(column, order);
    m_numericSort = false;
}

void ShowValuesList::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
    if (!cellBackgroundPaint)
        return;
    // The rows below the last value get their background too. They exist
    // only while the values do not fill the list, so nothing is scrolled.
    const int count = topLevelItemCount();
    const int height = viewport()->height();
    if (qint64(count) * RowHeight >= height)
        return;
    QPainter painter(viewport());
    for (int row = count, y = count * RowHeight; y < height; ++row, y += RowHeight) {
        painter.save();
        cellBackgroundPaint(&painter, QRect(0, y, viewport()->width(), RowHeight), row, 0);
        painter.restore();
    }
}

void ShowValuesList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    emit listDoubleClicked();
}
