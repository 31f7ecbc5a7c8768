#include "SearchFormLists.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>

namespace SearchForm {

namespace {

// Handles a drop within the list itself: the dragged (selected) row goes
// before the row under the drop point, or after it from that row's middle
// down, or to the end below the last row. The list's own drop handling
// would add a copy and leave the removal to the drag's end; here the row is
// moved as it is, check boxes and all.
class RowDragReorder : public QObject {
public:
    explicit RowDragReorder(QTreeWidget *list) : QObject(list), m_list(list)
    {
        setObjectName(QStringLiteral("rowDragReorder"));
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Drop)
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList types = m_list->model()->mimeTypes();
        const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
        if (types.isEmpty() || !drop->mimeData() || !drop->mimeData()->hasFormat(types.first())
            || (drop->source() && drop->source() != m_list) || selected.isEmpty()) {
            drop->ignore();
            return true;
        }
        QTreeWidgetItem *moving = selected.first();
        const int from = m_list->indexOfTopLevelItem(moving);
        const QPoint at = drop->position().toPoint();
        int to = m_list->topLevelItemCount();
        if (QTreeWidgetItem *over = m_list->itemAt(at)) {
            const QRect r = m_list->visualItemRect(over);
            to = m_list->indexOfTopLevelItem(over) + (at.y() >= r.center().y() ? 1 : 0);
        }
        if (to > from)
            --to;
        if (from >= 0 && to != from) {
            m_list->takeTopLevelItem(from);
            m_list->insertTopLevelItem(to, moving);
            m_list->setCurrentItem(moving);
        }
        // Nothing for the drag's source to remove afterwards: the row has moved.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        m_list->viewport()->update();
        return true;
    }

private:
    QTreeWidget *m_list;
};

} // namespace

ColumnTypeTag fieldTypeTag(const QComboBox *fields, int entry)
{
    // An entry out of range has no data, which reads as 0: Null.
    return ColumnTypeTag(fields->itemData(entry).toInt());
}

ColumnTypeTag chosenFieldTypeTag(const QComboBox *fields)
{
    return fieldTypeTag(fields, fields->currentIndex());
}

void enableRowDragReorder(QTreeWidget *list)
{
    list->setDragEnabled(true);
    list->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    // Drops are taken where the rows are drawn.
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(new RowDragReorder(list));
}

Qt::ItemFlags listRowFlags()
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable;
}

DisplayFieldState displayRowOf(const QTreeWidgetItem *item)
{
    DisplayFieldState d;
    d.field = item->text(0);
    d.shown = item->checkState(0) == Qt::Checked;
    d.typeName = item->text(1);
    d.sum = item->checkState(2) == Qt::Checked;
    d.avg = item->checkState(3) == Qt::Checked;
    d.min = item->checkState(4) == Qt::Checked;
    d.max = item->checkState(5) == Qt::Checked;
    return d;
}

void setDisplayBoxes(QTreeWidgetItem *item, const DisplayFieldState &row)
{
    const auto state = [](bool ticked) { return ticked ? Qt::Checked : Qt::Unchecked; };
    item->setCheckState(0, state(row.shown));
    const bool boxes[] = {row.sum, row.avg, row.min, row.max};
    for (int c = 2; c <= 5; ++c)
        if (item->data(c, Qt::CheckStateRole).isValid())
            item->setCheckState(c, state(boxes[c - 2]));
}

} // namespace SearchForm
