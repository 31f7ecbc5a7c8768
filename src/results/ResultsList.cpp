#include "ResultsList.h"

#include "wdwDetail.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>

namespace ResultsList {

namespace {
// Rows are 20 pixels high whatever the font.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(20);
        return size;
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
        tree->setItemDelegate(new RowHeightDelegate(tree));
        tree->setSortingEnabled(true);
        tree->header()->setSectionsMovable(false);
        tree->header()->setSectionResizeMode(QHeaderView::Interactive);
        tree->header()->setStretchLastSection(false);
        tree->header()->setSortIndicator(-1, Qt::AscendingOrder);
    } else if (auto *table = qobject_cast<QTableView *>(view)) {
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setDefaultSectionSize(20);
        table->setShowGrid(false);
        table->setWordWrap(false);
        table->setSortingEnabled(true);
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
    detail->txtValue->setPlainText(index.data(Qt::DisplayRole).toString());
    detail->show();
    detail->raise();
    detail->activateWindow();
    return true;
}

} // namespace ResultsList
