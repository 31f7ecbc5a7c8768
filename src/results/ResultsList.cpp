#include "ResultsList.h"

#include "wdwDetail.h"

#include "core/results/ResultsModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace ResultsList {

namespace {
// Rows are 20 pixels high whatever the font, and a cell's text is cut to
// what its width can show before the style lays it out to elide it: laying
// out a long text whole costs more than a row's worth of time.
class ResultsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(20);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // What can be seen of the cell: its width, less what lies beyond the
        // list's right edge (the last column is twice as wide as the list).
        int width = option->rect.width();
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option->widget))
            width = std::min(option->rect.right(), view->viewport()->width()) - std::max(option->rect.left(), 0);
        if (width <= 0)
            return;
        // No character that shows is narrower than two pixels; a few more
        // are kept so that the style still sees the text run past the edge.
        qsizetype fits = width / 2 + 8;
        if (option->text.size() > fits) {
            if (option->text.at(fits - 1).isHighSurrogate())
                --fits;
            option->text.truncate(fits);
        }
    }
};

QHeaderView *columnHeader(QAbstractItemView *view)
{
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    return nullptr;
}
} // namespace

QString displayErrorText()
{
    return QStringLiteral("An error occurred trying to display results.");
}

QString recordCountText(qint64 rows)
{
    return QStringLiteral("Displaying ") + QString::number(rows) + QStringLiteral(" row(s).");
}

QStringList columnWidthExpressions(int columns)
{
    QString share;
    switch (columns) {
    case 2: share = QStringLiteral("51%"); break;
    case 3: share = QStringLiteral("34%"); break;
    case 4: share = QStringLiteral("26%"); break;
    case 5: share = QStringLiteral("21%"); break;
    default: share = QStringLiteral("20%"); break;
    }
    QStringList widths;
    for (int i = 0; i < columns; ++i)
        widths << (i == columns - 1 ? QStringLiteral("200%") : share);
    return widths;
}

void applyColumnWidths(QAbstractItemView *view)
{
    QHeaderView *header = columnHeader(view);
    if (!header || !view->model())
        return;
    // The last column is wider than the list, so it must not be stretched to fit.
    header->setStretchLastSection(false);
    // A hidden list's viewport may not have followed its size yet: take the
    // list's own inner width, less a vertical scroll bar that is always there.
    int width = view->viewport()->width();
    if (!view->isVisible()) {
        width = view->contentsRect().width();
        if (view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            width -= view->verticalScrollBar()->sizeHint().width();
    }
    const QStringList widths = columnWidthExpressions(view->model()->columnCount());
    for (int i = 0; i < widths.size(); ++i) {
        const int percent = QStringView(widths.at(i)).chopped(1).toInt();
        header->resizeSection(i, qMax(header->minimumSectionSize(), width * percent / 100));
    }
}

void configureView(QAbstractItemView *view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setTextElideMode(Qt::ElideRight);
    if (auto *tree = qobject_cast<QTreeView *>(view)) {
        // Uniform heights spare the view from measuring every row it is given.
        tree->setUniformRowHeights(true);
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setAllColumnsShowFocus(true);
        tree->setItemDelegate(new ResultsDelegate(tree));
        tree->setSortingEnabled(true);
        tree->header()->setSectionsMovable(false);
        tree->header()->setSectionResizeMode(QHeaderView::Interactive);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    } else if (auto *table = qobject_cast<QTableView *>(view)) {
        // Rows of one fixed height: adding rows costs the view nothing per
        // row already shown (see ResultsView).
        table->verticalHeader()->hide();
        table->verticalHeader()->setMinimumSectionSize(1);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(20);
        table->setItemDelegate(new ResultsDelegate(table));
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setCornerButtonEnabled(false);
        // Tab leaves the list, as it leaves the other lists, rather than
        // moving from cell to cell.
        table->setTabKeyNavigation(false);
        table->setSortingEnabled(true);
        table->horizontalHeader()->setSectionsMovable(false);
        table->horizontalHeader()->setHighlightSections(false);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        table->horizontalHeader()->setStretchLastSection(false);
        table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

void finishFill(QAbstractItemView *view)
{
    if (QHeaderView *header = columnHeader(view)) {
        // No column is marked as sorted. The view asks the model to sort by
        // column -1, which leaves the rows as they came.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    }
}

bool showCellDetail(const QModelIndex &index)
{
    if (!index.isValid() || !index.model())
        return false;
    wdwDetail *detail = wdwDetail::instance();
    detail->setWindowTitle(index.model()->headerData(index.column(), Qt::Horizontal).toString());
    // The whole text: the list shows only its first line, and no more than fits.
    QVariant text = index.data(ResultsModel::FullTextRole);
    if (!text.isValid())
        text = index.data(Qt::DisplayRole);
    detail->txtValue->setPlainText(text.toString());
    detail->show();
    detail->raise();
    detail->activateWindow();
    return true;
}

} // namespace ResultsList
