#include "ResultsList.h"

#include "wdwDetail.h"

#include "core/results/ResultsModel.h"
#include "ui/ResultsView.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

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
} // namespace

QString displayErrorText()
{
    return QStringLiteral("An error occurred trying to display results.");
}

QString recordCountText(qint64 rows)
{
    return QStringLiteral("Displaying ") + QString::number(rows) + QStringLiteral(" row(s).");
}

QString incompleteRecordCountText(qint64 rows)
{
    return QStringLiteral("Displaying ") + QString::number(rows) + QStringLiteral(" row(s); the rest could not be read.");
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

void applyColumnWidths(ResultsView *view)
{
    QHeaderView *header = view->horizontalHeader();
    if (!view->model())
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

void configureView(ResultsView *view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setTextElideMode(Qt::ElideRight);
    // Rows of one fixed height: adding rows costs the view nothing per
    // row already shown (see ResultsView).
    view->verticalHeader()->hide();
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setItemDelegate(new ResultsDelegate(view));
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    // Tab leaves the list, as it leaves the other lists, rather than
    // moving from cell to cell.
    view->setTabKeyNavigation(false);
    view->setSortingEnabled(true);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    // Headings start where their cells' texts start. Centred, the heading of
    // the last column, twice as wide as the list, would sit out of sight.
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The list takes no command while a search fills it (WaitState), and
    // its rows are read meanwhile: they draw as they do when it is enabled,
    // not greyed.
    QPalette palette = view->palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = QPalette::ColorRole(role);
        if (r != QPalette::NoRole)
            palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
    view->setPalette(palette);
}

void finishFill(ResultsView *view)
{
    // No column is marked as sorted. The view asks the model to sort by
    // column -1, which leaves the rows as they came.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void markSortedColumn(ResultsView *view)
{
    const auto *model = qobject_cast<const ResultsModel *>(view->model());
    if (!model)
        return;
    const ResultsModel::SortedBy sorted = model->sortedBy();
    // Quietly: the mark's change signal is what asks the model to sort.
    const QSignalBlocker quiet(view->horizontalHeader());
    view->horizontalHeader()->setSortIndicator(sorted.column, sorted.order);
}

bool showCellDetail(const QModelIndex &index, QWidget *window)
{
    if (!index.isValid() || !index.model())
        return false;
    wdwDetail *detail = wdwDetail::instance(window);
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
