#pragma once
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// How the list orders its rows by a column. What a column's sort needs
// beyond its cells (the numbers, the prefix every cell shares, or a locale's
// collation keys) is made at the first sort by it and kept until the rows
// change; the arrays of a sort are kept for the next one, since fresh memory
// costs more than the sort.
class SortKeys {
public:
    // How a column is compared.
    enum class Kind { Text, Number, Money, DateTime };
    // The kind for a column by its type name ("Numeric", "Currency",
    // "Date/Time", ...; "" when no display field has its heading).
    static Kind kindOf(const QString &typeName, const QString &heading);

    using CellVisitor = std::function<void(size_t storedRow, QByteArrayView cell)>;
    // Calls visit for the cells of the stored rows begin to end - 1 of a
    // column, in that order. Several threads may call it at once.
    using ColumnReader = std::function<void(size_t begin, size_t end, const CellVisitor &visit)>;

    SortKeys();
    ~SortKeys();
    SortKeys(const SortKeys &) = delete;
    SortKeys &operator=(const SortKeys &) = delete;

    // The rows changed: the keys made for them go.
    void dropKeys();
    // The keys go, and the memory of the sort's arrays goes back.
    void release();

    // Orders the rows by the column's cells, which read gives, and answers
    // the stored rows in their new order (valid until the next call).
    // Stable: rows with equal keys keep the order they are shown in now,
    // which order gives (shown row -> stored row; empty while unsorted).
    std::span<const quint32> sort(int column, Kind kind, size_t rows, const std::vector<quint32> &order,
                                  bool ascending, const ColumnReader &read);
    // After sort(): where each stored row is shown in the sorted order.
    std::span<const quint32> placesAfterSort();

private:
    struct ColumnKeys;
    struct Scratch;
    const ColumnKeys &keysFor(int column, Kind kind, size_t rows, const ColumnReader &read);

    std::vector<std::unique_ptr<ColumnKeys>> m_keys; // by column
    std::unique_ptr<Scratch> m_scratch;
};
