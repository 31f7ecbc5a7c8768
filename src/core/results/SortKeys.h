#pragma once
#include "core/querybuilder/ColumnTypeTags.h"
#include "platform/Outcome.h"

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
    // How a column is compared: its type's sort kind.
    using Kind = ColumnSortKind;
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

    // The stored rows in their new order (valid until the next call), or
    // why there is none.
    struct Sorted {
        std::span<const quint32> rows;
        Outcome outcome;
    };
    // Orders the rows by the column's cells, which read gives, and answers
    // the stored rows in their new order. Stable: rows with equal keys keep
    // the order they are shown in now, which order gives (shown row ->
    // stored row; empty while unsorted). Fails, with no order, when memory
    // or a thread could not be had, or read threw; the keys made before stay.
    Sorted sort(int column, Kind kind, size_t rows, const std::vector<quint32> &order, bool ascending,
                const ColumnReader &read);
    // A sort's failure when not even its cause could be told (no memory to
    // copy it): a literal, which needs none.
    static const QString &notSortedText();

    // After a sort() that succeeded: where each stored row is shown in the sorted order.
    std::span<const quint32> placesAfterSort();

private:
    struct ColumnKeys;
    struct Scratch;
    const ColumnKeys &keysFor(int column, Kind kind, size_t rows, const ColumnReader &read);
    std::span<const quint32> sortRows(int column, Kind kind, size_t rows, const std::vector<quint32> &order,
                                      bool ascending, const ColumnReader &read);

    std::vector<std::unique_ptr<ColumnKeys>> m_keys; // by column
    std::unique_ptr<Scratch> m_scratch;
};
