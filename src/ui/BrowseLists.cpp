#include "BrowseLists.h"

#include "WaitState.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <utility>

namespace {

// A disabled list takes no choice, whichever way it is asked for: an
// accessibility client selects rows past any input the list refuses.
class ChoiceSelectionModel : public QItemSelectionModel {
public:
    ChoiceSelectionModel(QAbstractItemModel *model, QWidget *list) : QItemSelectionModel(model, list), m_list(list) {}

    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override
    {
        if (m_list->isEnabled())
            QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (m_list->isEnabled())
            QItemSelectionModel::select(selection, command);
    }

private:
    QWidget *m_list;
};

} // namespace

BrowseList::BrowseList(QWidget *parent) : QTreeWidget(parent)
{
    QItemSelectionModel *own = selectionModel();
    auto *choices = new ChoiceSelectionModel(model(), this);
    setSelectionModel(choices);
    delete own;
    // The list hears this one's news as it heard its first selection
    // model's (its items' selected state, its itemSelectionChanged).
    connect(choices, SIGNAL(selectionChanged(QItemSelection,QItemSelection)), this,
            SLOT(_q_selectionChanged(QItemSelection,QItemSelection)));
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

    m_arrivals.start();
    m_typingSettles.setSingleShot(true);
    connect(&m_typingSettles, &QTimer::timeout, this, &BrowseList::chooseTyped);
    // Made before the window's own handlers are connected, so it runs first:
    // a change that reaches them (an arrow key, a click, the rows emptied)
    // is a choice of its own.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &BrowseList::dropTypedChoice);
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

QRect BrowseList::visualRect(const QModelIndex &index) const
{
    QRect cell = QTreeWidget::visualRect(index);
    if (cell.right() >= viewport()->width())
        cell.setRight(viewport()->width() - 1);
    return cell;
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

QPersistentModelIndex BrowseList::selectedIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(rows.first());
}

void BrowseList::keyPressEvent(QKeyEvent *e)
{
    // For keyboardSearch, which the base class calls with the key's text.
    m_keyStamp = e->timestamp();
    QTreeWidget::keyPressEvent(e);
    m_keyStamp = 0;
}

bool BrowseList::goesOn(const KeyTime &now) const
{
    if (m_lastKey.arrived < 0)
        return false;
    const qint64 gap = now.stamp && m_lastKey.stamp && now.stamp >= m_lastKey.stamp
        ? qint64(now.stamp - m_lastKey.stamp)
        : now.arrived - m_lastKey.arrived;
    return gap <= QApplication::keyboardInputInterval();
}

void BrowseList::keyboardSearch(const QString &search)
{
    if (topLevelItemCount() == 0)
        return;
    const QPersistentModelIndex before = selectedIndex();
    if (!m_typedChoicePending)
        m_selectedBeforeTyping = before;

    const KeyTime now{m_keyStamp, m_arrivals.elapsed()};
    const bool typedOn = !search.isEmpty() && goesOn(now);
    m_lastKey = now;
    m_typed = typedOn ? m_typed + search : search;
    // As the base class searches: a new name, or one key typed over and
    // over ("ttt"), looks from the row after the current one, so that the
    // rows it names come in turn; a name typed on looks from the current row.
    const bool sameKey = m_typed.size() > 1 && m_typed.count(m_typed.back()) == m_typed.size();
    QModelIndex start = currentIndex().isValid() ? currentIndex() : model()->index(0, 0);
    if (currentIndex().isValid() && (!typedOn || sameKey))
        start = model()->index((start.row() + 1) % topLevelItemCount(), 0);
    const QModelIndexList found =
        model()->match(start, Qt::DisplayRole, sameKey ? QString(m_typed.back()) : m_typed, 1,
                       Qt::MatchStartsWith | Qt::MatchWrap);
    if (!found.isEmpty()) {
        // The highlight follows the key; the change handlers hear of it
        // once the typing has settled.
        const QSignalBlocker quiet(this);
        setCurrentIndex(found.first());
    }
    if (!m_typedChoicePending && selectedIndex() == before)
        return;
    m_typedChoicePending = true;
    m_typingSettles.start(QApplication::keyboardInputInterval());
}

namespace {

// A key that goes on with a typed name, or moves the choice by itself.
bool typingOrMove(const QKeyEvent *k)
{
    switch (k->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        break;
    }
    const QString text = k->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

bool BrowseList::event(QEvent *e)
{
    // Every key comes here first, before any shortcut or the window's own
    // Return: the typed choice is made before they act.
    if (e->type() == QEvent::ShortcutOverride && m_typedChoicePending && !typingOrMove(static_cast<QKeyEvent *>(e))) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        chooseTyped();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            emit typingEndedByReturn();
    }
    return QTreeWidget::event(e);
}

void BrowseList::focusOutEvent(QFocusEvent *e)
{
    QTreeWidget::focusOutEvent(e);
    // Leaving the list ends the typing; a menu opened over it does not. Made
    // once the focus has moved, as the choice waits under the status window.
    if (m_typedChoicePending && e->reason() != Qt::PopupFocusReason)
        QMetaObject::invokeMethod(this, &BrowseList::chooseTyped, Qt::QueuedConnection);
}

void BrowseList::mousePressEvent(QMouseEvent *e)
{
    const QPersistentModelIndex chosen = selectedIndex();
    QTreeWidget::mousePressEvent(e);
    // A click on the chosen row changes no selection.
    if (m_choosesAgain && chosen.isValid() && e->button() == Qt::LeftButton && selectedIndex() == chosen
        && indexAt(e->position().toPoint()).row() == chosen.row()) {
        dropTypedChoice();
        emit itemSelectionChanged();
        return;
    }
    // A click that left the highlighted row selected chooses it at once.
    if (m_typedChoicePending)
        chooseTyped();
}

void BrowseList::chooseTyped()
{
    m_typingSettles.stop();
    if (!m_typedChoicePending)
        return;
    // The choice starts a wait of its own: one that settles while another
    // wait runs follows it.
    if (WaitState::running()) {
        if (!m_afterWait)
            m_afterWait = connect(
                WaitState::instance(), &WaitState::runningChanged, this,
                [this](bool running) {
                    if (!running) {
                        disconnect(std::exchange(m_afterWait, {}));
                        chooseTyped();
                    }
                },
                Qt::QueuedConnection);
        return;
    }
    const bool changed = selectedIndex() != m_selectedBeforeTyping || m_choosesAgain;
    dropTypedChoice();
    if (changed) {
        const QScopedValueRollback typed(s_choosingTyped, true);
        emit itemSelectionChanged();
    }
}

bool BrowseList::s_choosingTyped = false;

bool BrowseList::choosingTyped()
{
    return s_choosingTyped;
}

void BrowseList::dropTypedChoice()
{
    m_typedChoicePending = false;
    m_typingSettles.stop();
    if (m_afterWait)
        disconnect(std::exchange(m_afterWait, {}));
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
