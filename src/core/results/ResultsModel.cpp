#include "ResultsModel.h"

#include "DisplayResultsThread.h"
#include "platform/CaughtFailure.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultsModel::~ResultsModel() = default;

void ResultsModel::release()
{
    // Swapped with empty vectors so that the memory of a large result goes back.
    std::vector<ResultRowBatch>().swap(m_batches);
    std::vector<size_t>().swap(m_batchEnds);
    std::vector<quint32>().swap(m_order);
    std::vector<quint32>().swap(m_spareOrder);
    m_sortKeys.release();
    m_sortedBy = {};
    m_rows = 0;
    m_hint = 0;
}

quint64 ResultsModel::clear()
{
    beginResetModel();
    m_headings.clear();
    release();
    ++m_generation;
    m_filler = nullptr;
    endResetModel();
    return m_generation;
}

quint64 ResultsModel::clearRows()
{
    // Rows removed rather than a reset, so that the view keeps its columns' widths.
    const int rows = rowCount();
    if (rows > 0)
        beginRemoveRows(QModelIndex(), 0, rows - 1);
    release();
    ++m_generation;
    m_filler = nullptr;
    if (rows > 0)
        endRemoveRows();
    return m_generation;
}

quint64 ResultsModel::beginFill(DisplayResultsThread *filler)
{
    const quint64 g = clearRows();
    m_filler = filler;
    return g;
}

DisplayResultsThread *ResultsModel::currentFill() const
{
    return m_filler.data();
}

bool ResultsModel::setHeadings(quint64 generation, const QStringList &headings)
{
    if (generation != m_generation)
        return false;
    beginResetModel();
    m_headings = headings;
    release();
    endResetModel();
    return true;
}

bool ResultsModel::appendBatches(quint64 generation, std::vector<ResultRowBatch> &batches)
{
    if (generation != m_generation)
        return false;
    const int columns = int(m_headings.size());
    size_t total = 0;
    for (const ResultRowBatch &b : batches)
        if (b.columns == columns)
            total += size_t(b.rows());
    if (total == 0 || columns == 0)
        return true;

    beginInsertRows(QModelIndex(), int(m_rows), int(m_rows + total - 1));
    for (ResultRowBatch &b : batches) {
        const size_t rows = size_t(b.rows());
        if (b.columns != columns || rows == 0)
            continue;
        if (!m_order.empty()) { // sorted: new rows go below the sorted ones
            for (size_t r = 0; r < rows; ++r)
                m_order.push_back(quint32(m_rows + r));
        }
        m_rows += rows;
        m_batchEnds.push_back(m_rows);
        m_batches.push_back(std::move(b));
    }
    m_sortKeys.dropKeys(); // made for fewer rows
    endInsertRows();
    return true;
}

std::pair<const ResultRowBatch *, size_t> ResultsModel::locate(size_t storedRow, size_t &hint) const
{
    if (hint >= m_batchEnds.size() || storedRow >= m_batchEnds[hint]
        || storedRow < (hint == 0 ? 0 : m_batchEnds[hint - 1]))
        hint = size_t(std::upper_bound(m_batchEnds.begin(), m_batchEnds.end(), storedRow) - m_batchEnds.begin());
    const size_t first = hint == 0 ? 0 : m_batchEnds[hint - 1];
    return {&m_batches[hint], storedRow - first};
}

QByteArrayView ResultsModel::storedCell(size_t storedRow, int column, size_t &hint) const
{
    const auto [batch, row] = locate(storedRow, hint);
    return batch->cellUtf8(qsizetype(row) * batch->columns + column);
}

QByteArrayView ResultsModel::cellUtf8(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_rows || column < 0 || column >= m_headings.size())
        return QByteArrayView();
    return storedCell(storedRow(row), column, m_hint);
}

int ResultsModel::rowUtf8(int row, QByteArrayView *cells, int capacity) const
{
    const int columns = int(m_headings.size());
    if (row < 0 || size_t(row) >= m_rows || capacity < columns)
        return 0;
    const auto [batch, inBatch] = locate(storedRow(row), m_hint);
    batch->rowUtf8(int(inBatch), cells);
    return columns;
}

QString ResultsModel::cellText(int row, int column) const
{
    return resultsCellText(cellUtf8(row, column));
}

QString ResultsModel::shownText(QByteArrayView utf8)
{
    const char *data = utf8.data();
    const size_t n = size_t(utf8.size());
    size_t take = n;
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            take = i;
            break;
        }
    }
    bool cut = take < n;
    // No character takes more than four bytes; a cut falls between characters.
    const size_t mostBytes = size_t(ShownCharacters) * 4;
    if (take > mostBytes) {
        take = mostBytes;
        while (take > 0 && (static_cast<unsigned char>(data[take]) & 0xC0) == 0x80)
            --take;
        cut = true;
    }
    QString text = resultsCellText(QByteArrayView(data, qsizetype(take)));
    if (text.size() > ShownCharacters) {
        qsizetype keep = ShownCharacters;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        cut = true;
    }
    if (cut)
        text += QChar(0x2026);
    return text;
}

QModelIndex ResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    // Without the base's checks through rowCount() and columnCount(): a tree
    // view asks for the index of every row each time it lays out the list.
    if (parent.isValid() || row < 0 || size_t(row) >= m_rows || column < 0 || column >= m_headings.size())
        return QModelIndex();
    return createIndex(row, column);
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows);
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    // Never having children spares a tree view a look-up per row when it lays out the list.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows || index.column() >= m_headings.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return shownText(cellUtf8(index.row(), index.column()));
    case FullTextRole:
        return cellText(index.row(), index.column());
    case Qt::BackgroundRole: {
        // Alternate rows by their place in the list, whatever the column.
        static const QBrush even(QColor(255, 255, 255));
        static const QBrush odd(QColor(237, 243, 254));
        return index.row() % 2 == 0 ? even : odd;
    }
    default:
        return QVariant();
    }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_headings.size()) {
        if (role == Qt::DisplayRole)
            return m_headings.at(section);
        // The first click on a heading sorts ascending, whatever the style's habit.
        if (role == Qt::InitialSortOrderRole)
            return int(Qt::AscendingOrder);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

ResultsModel::SortKind ResultsModel::sortKindOf(int column) const
{
    const QString h = heading(column);
    // Looked up once per sort: neither the headings nor the display fields
    // change while the list sorts.
    return SortKeys::kindOf(m_columnType ? m_columnType(h) : QString(), h);
}

void ResultsModel::readColumn(int column, size_t begin, size_t end, const SortKeys::CellVisitor &visit) const
{
    size_t hint = 0; // each caller its own: several threads read at once
    for (size_t r = begin; r < end; ++r)
        visit(r, storedCell(r, column, hint));
}

void ResultsModel::sort(int column, Qt::SortOrder sortOrder)
{
    if (column >= m_headings.size())
        return;
    m_sortOutcome = Outcome::done();
    if (column < 0 || m_rows < 2) {
        m_sortedBy = {column < 0 ? -1 : column, sortOrder};
        return;
    }
    const SortKeys::Sorted sorted = m_sortKeys.sort(
        column, sortKindOf(column), m_rows, m_order, sortOrder == Qt::AscendingOrder,
        [this, column](size_t begin, size_t end, const SortKeys::CellVisitor &visit) {
            readColumn(column, begin, end, visit);
        });
    if (!sorted.outcome) {
        failSort(sorted.outcome);
        return;
    }
    // Made before the layout changes: once it has begun, the rows either
    // take their new order whole or keep the old one. Its memory is kept
    // from sort to sort, as the sort keys keep theirs.
    try {
        m_spareOrder.assign(sorted.rows.begin(), sorted.rows.end());
    } catch (...) {
        failSort(caughtFailure(SortKeys::notSortedText()));
        return;
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    bool moved = false;
    try {
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        if (!before.isEmpty()) {
            const std::span<const quint32> shownAt = m_sortKeys.placesAfterSort();
            after.reserve(before.size());
            for (const QModelIndex &idx : before)
                after << index(int(shownAt[storedRow(idx.row())]), idx.column());
        }
        m_order.swap(m_spareOrder);
        moved = true;
        if (!before.isEmpty())
            changePersistentIndexList(before, after);
    } catch (...) {
        // The selection's new places could not be made: the rows, and the
        // selection with them, stay where they were.
        if (moved)
            m_order.swap(m_spareOrder);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        failSort(caughtFailure(SortKeys::notSortedText()));
        return;
    }
    m_sortedBy = {column, sortOrder};
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultsModel::failSort(const Outcome &outcome)
{
    m_sortOutcome = outcome;
    emit sortFailed(outcome.text);
}
