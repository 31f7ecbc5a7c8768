#include "BrowseLists.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

BrowseList::BrowseList(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
}

void BrowseList::setWidthExpression(const QString &expression)
{
    m_widthExpression = expression;
    applyWidthExpression();
}

void BrowseList::applyWidthExpression()
{
    QString e = m_widthExpression.trimmed();
    if (!e.endsWith(QLatin1Char('%')))
        return;
    e.chop(1);
    bool ok = false;
    const double percent = e.toDouble(&ok);
    if (ok && percent >= 0)
        setColumnWidth(0, static_cast<int>(width() * percent / 100.0));
}

void BrowseList::resizeEvent(QResizeEvent *e)
{
    QTreeWidget::resizeEvent(e);
    applyWidthExpression();
}

QString BrowseList::selectedText() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

int BrowseList::selectedRow() const
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

void BrowseList::deleteAllRows()
{
    // Emptying a model does not report the lost selection; clearing it first does.
    if (!selectedItems().isEmpty())
        clearSelection();
    clear();
}

namespace {

class CellBackgroundDelegate : public FixedRowHeightDelegate {
public:
    CellBackgroundDelegate(int rowHeight, QObject *parent, CellBackgroundPaint paint)
        : FixedRowHeightDelegate(rowHeight, parent), m_paint(std::move(paint))
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const bool takenOver = m_paint && m_paint(painter, option.rect, index.row(), index.column());
        painter->restore();
        if (!takenOver)
            FixedRowHeightDelegate::paint(painter, option, index);
    }

private:
    CellBackgroundPaint m_paint;
};

} // namespace

void bindCellBackgroundPaint(QTreeWidget *list, int rowHeight, CellBackgroundPaint paint)
{
    QAbstractItemDelegate *old = list->itemDelegate();
    list->setItemDelegate(new CellBackgroundDelegate(rowHeight, list, std::move(paint)));
    if (old && old->parent() == list)
        old->deleteLater();
}

void modCommon::BoldHighlightedCell(QTreeWidget *list)
{
    if (!list || list->topLevelItemCount() == 0)
        return;
    // Plain is the list's own font; bold is that font made bold.
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        list->topLevelItem(row)->setData(0, Qt::FontRole, QVariant());
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    if (!selected.isEmpty()) {
        QFont f = list->font();
        f.setBold(true);
        selected.first()->setFont(0, f);
    }
}
