#include "SortKeys.h"

#include "CellNumbers.h"
#include "LargeMemory.h"
#include "ResultRowBatch.h"
#include "platform/BackgroundThreads.h"
#include "platform/CaughtFailure.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Aggregated columns are named by the query builder ("sum_of_amount"); no
// display field has that name, so their type is not known by name.
bool isAggregateHeading(const QString &heading)
{
    static const char *const prefixes[] = {"sum_of_", "avg_of_", "min_of_", "max_of_"};
    for (const char *p : prefixes) {
        const QLatin1String prefix(p);
        if (heading.size() > prefix.size() && heading.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

size_t helperThreads(size_t n, size_t rowsEach)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min<size_t>(std::min(hardware, 8u), n / rowsEach));
}

// Runs task(part) for parts 0 .. parts-1, all but the first on threads of
// their own. A part that throws (out of memory), or a thread that cannot be
// had, fails the whole: every thread that started is joined, and the first
// failure is thrown here, on the caller's thread. An exception must never
// leave a helper (that ends the program), nor a joinable thread go out of
// scope.
template <class Task>
void inParallel(size_t parts, Task task)
{
    std::mutex mutex;
    std::exception_ptr failure;
    auto keep = [&](std::exception_ptr e) {
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::move(e);
    };
    auto guarded = [&](size_t part) {
        try {
            task(part);
        } catch (...) {
            keep(std::current_exception());
        }
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(parts > 1 ? parts - 1 : 0);
        for (size_t part = 1; part < parts; ++part)
            helpers.push_back(BackgroundThreads::helper(guarded, part));
    } catch (...) {
        keep(std::current_exception());
    }
    // The caller's own share is not begun once the whole has failed.
    if (parts > 0 && helpers.size() == parts - 1)
        guarded(size_t(0));
    for (std::thread &t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Reads a column's cells with the rows shared out among threads, each
// reading its own share.
void readParallel(size_t n, const SortKeys::ColumnReader &read, const SortKeys::CellVisitor &visit)
{
    const size_t parts = helperThreads(n, 20000);
    inParallel(parts, [&](size_t part) { read(n * part / parts, n * (part + 1) / parts, visit); });
}

// Sorts by a strict total order, shared out among threads: each sorts a
// slice in place, then neighbouring slices are merged into spare and back,
// the merges of one round in parallel. The order is total (ties are broken
// by the place a row had), so the result is that of a stable sort.
template <class T, class Less>
void sortParallel(LargeVector<T> &items, LargeVector<T> &spare, Less less)
{
    const size_t n = items.size();
    const size_t parts = helperThreads(n, 25000);
    if (parts == 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = n * i / parts;
    inParallel(parts, [&](size_t i) { std::sort(items.begin() + bounds[i], items.begin() + bounds[i + 1], less); });
    spare.resize(n);
    T *from = items.data(), *to = spare.data();
    for (size_t width = 1; width < parts; width *= 2) {
        std::vector<std::array<size_t, 3>> merges;
        for (size_t i = 0; i < parts; i += 2 * width)
            merges.push_back({bounds[i], bounds[std::min(i + width, parts)], bounds[std::min(i + 2 * width, parts)]});
        inParallel(merges.size(), [&](size_t m) {
            const auto [lo, mid, hi] = merges[m];
            std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        });
        std::swap(from, to);
    }
    if (from != items.data())
        items.swap(spare);
}

// A row in a number sort: its key, and where it was shown before the sort.
struct NumberItem {
    double key;
    quint32 row;
    quint32 place;
};

// A row in a byte-order sort: its first sixteen bytes after the prefix that
// every cell of the column shares, as two numbers, decide most comparisons
// without reading the cell itself.
struct TextItem {
    quint64 head;
    quint64 next;
    const char *data;
    quint32 size;
    quint32 row;
};

quint64 headOf(QByteArrayView cell, size_t from)
{
    unsigned char bytes[8] = {};
    if (size_t(cell.size()) > from)
        std::memcpy(bytes, cell.data() + from, std::min<size_t>(8, size_t(cell.size()) - from));
    quint64 head = 0;
    for (unsigned char b : bytes)
        head = (head << 8) | b;
    return head;
}

// A locale's text order, by collation keys made once per row. Making them is
// most of a text sort's time, so the rows are shared out among threads, each
// with a collator of its own (a collator must not be shared between threads).
class CollationKeys {
public:
    CollationKeys(size_t n, const SortKeys::ColumnReader &read) : m_keys(n)
    {
        const size_t parts = helperThreads(n, 10000);
        const size_t share = (n + parts - 1) / parts;
        m_parts.resize(parts);
        inParallel(parts, [&](size_t part) {
            QCollator collator;
            std::vector<QCollatorSortKey> &keys = m_parts[part];
            const size_t begin = std::min(n, part * share), end = std::min(n, begin + share);
            keys.reserve(end - begin);
            read(begin, end, [&](size_t, QByteArrayView cell) {
                keys.push_back(collator.sortKey(resultsCellText(cell)));
            });
        });
        for (size_t r = 0; r < n; ++r)
            m_keys[r] = &m_parts[r / share][r % share];
    }
    const QCollatorSortKey &operator[](size_t row) const { return *m_keys[row]; }

private:
    std::vector<std::vector<QCollatorSortKey>> m_parts;
    std::vector<const QCollatorSortKey *> m_keys;
};

} // namespace

// What a column's sort needs beyond its cells.
struct SortKeys::ColumnKeys {
    Kind kind = Kind::Text;
    bool byteOrder = false;                   // the cells' bytes are the keys
    LargeVector<double> numbers;              // by stored row, for numbers and money
    size_t sharedPrefix = 0;                  // bytes every cell of the column starts with
    std::unique_ptr<CollationKeys> collation; // for a locale's text order
};

// The arrays of a sort, kept for the next one.
struct SortKeys::Scratch {
    LargeVector<NumberItem> numbers, spareNumbers;
    LargeVector<TextItem> texts, spareTexts;
    LargeVector<quint32> rows, spareRows, shownAt;
};

SortKeys::SortKeys() = default;

SortKeys::~SortKeys() = default;

void SortKeys::dropKeys()
{
    m_keys.clear();
}

void SortKeys::release()
{
    m_keys.clear();
    m_scratch.reset();
}

SortKeys::Kind SortKeys::kindOf(const QString &typeName, const QString &heading)
{
    if (typeName.isEmpty() && isAggregateHeading(heading))
        return Kind::Number;
    return columnTypeFactsNamed(typeName).sortKind;
}

const SortKeys::ColumnKeys &SortKeys::keysFor(int column, Kind kind, size_t n, const ColumnReader &read)
{
    if (m_keys.size() <= size_t(column))
        m_keys.resize(size_t(column) + 1);
    std::unique_ptr<ColumnKeys> &slot = m_keys[size_t(column)];
    if (slot && slot->kind == kind)
        return *slot;

    auto keys = std::make_unique<ColumnKeys>();
    keys->kind = kind;
    // ISO dates and times sort by their text's bytes; so does all text when
    // the locale is C, whose order is that of the code points.
    keys->byteOrder = kind == Kind::DateTime || (kind == Kind::Text && QCollator().locale().language() == QLocale::C);
    if (kind == Kind::Number || kind == Kind::Money) {
        keys->numbers.resize(n);
        const bool money = kind == Kind::Money;
        readParallel(n, read, [&](size_t r, QByteArrayView cell) {
            const double v = resultsCellNumber(cell, money);
            keys->numbers[r] = v == 0 ? 0.0 : v; // -0 sorts with 0
        });
    } else if (keys->byteOrder) {
        // The shared prefix is looked for in the first 64 bytes only: beyond
        // that, finding it would cost more than it saves.
        size_t prefix = 64;
        QByteArrayView first;
        bool firstSeen = false;
        read(0, n, [&](size_t, QByteArrayView cell) {
            if (!firstSeen) {
                first = cell;
                firstSeen = true;
            }
            const size_t k = std::min({prefix, size_t(cell.size()), size_t(first.size())});
            size_t same = 0;
            while (same < k && cell[qsizetype(same)] == first[qsizetype(same)])
                ++same;
            prefix = same;
        });
        keys->sharedPrefix = prefix;
    } else {
        keys->collation = std::make_unique<CollationKeys>(n, read);
    }
    slot = std::move(keys);
    return *slot;
}

const QString &SortKeys::notSortedText()
{
    static const QString text = QStringLiteral("The rows could not be sorted.");
    return text;
}

SortKeys::Sorted SortKeys::sort(int column, Kind kind, size_t n, const std::vector<quint32> &order, bool ascending,
                                const ColumnReader &read)
{
    try {
        return {sortRows(column, kind, n, order, ascending, read), Outcome::done()};
    } catch (...) {
        // The scratch arrays are made afresh by the next sort; the keys of a
        // column are kept only once whole.
        return {{}, caughtFailure(notSortedText())};
    }
}

std::span<const quint32> SortKeys::sortRows(int column, Kind kind, size_t n, const std::vector<quint32> &order,
                                            bool ascending, const ColumnReader &read)
{
    const ColumnKeys &keys = keysFor(column, kind, n, read);
    if (!m_scratch)
        m_scratch = std::make_unique<Scratch>();
    Scratch &scratch = *m_scratch;

    // Where each stored row is shown now: rows with equal keys keep that
    // order. The rows are read in the order they are stored, which is the
    // order of their memory.
    LargeVector<quint32> &shownAt = scratch.shownAt;
    shownAt.resize(n);
    if (order.empty()) {
        for (size_t r = 0; r < n; ++r)
            shownAt[r] = quint32(r);
    } else {
        for (size_t i = 0; i < n; ++i)
            shownAt[order[i]] = quint32(i);
    }
    LargeVector<quint32> &sorted = scratch.rows;
    sorted.resize(n);
    if (keys.kind == Kind::Number || keys.kind == Kind::Money) {
        LargeVector<NumberItem> &items = scratch.numbers;
        items.resize(n);
        for (size_t r = 0; r < n; ++r)
            items[r] = {keys.numbers[r], quint32(r), shownAt[r]};
        auto less = [ascending](const NumberItem &a, const NumberItem &b) {
            if (a.key != b.key)
                return ascending ? a.key < b.key : b.key < a.key;
            return a.place < b.place;
        };
        sortParallel(items, scratch.spareNumbers, less);
        for (size_t i = 0; i < n; ++i)
            sorted[i] = items[i].row;
    } else if (keys.byteOrder) {
        LargeVector<TextItem> &items = scratch.texts;
        items.resize(n);
        const size_t skip = keys.sharedPrefix;
        readParallel(n, read, [&](size_t r, QByteArrayView cell) {
            items[r] = {headOf(cell, skip), headOf(cell, skip + 8), cell.data(), quint32(cell.size()), quint32(r)};
        });
        // Byte order of the cells; every cell is at least skip bytes long.
        auto compare = [skip](const TextItem &a, const TextItem &b) {
            if (a.head != b.head)
                return a.head < b.head ? -1 : 1;
            if (a.next != b.next)
                return a.next < b.next ? -1 : 1;
            const size_t common = std::min(a.size, b.size);
            if (common > skip + 16) {
                if (const int c = std::memcmp(a.data + skip + 16, b.data + skip + 16, common - skip - 16))
                    return c;
            }
            return a.size == b.size ? 0 : a.size < b.size ? -1 : 1;
        };
        auto less = [ascending, &compare, &shownAt](const TextItem &a, const TextItem &b) {
            const int c = compare(a, b);
            if (c != 0)
                return ascending ? c < 0 : c > 0;
            return shownAt[a.row] < shownAt[b.row];
        };
        sortParallel(items, scratch.spareTexts, less);
        for (size_t i = 0; i < n; ++i)
            sorted[i] = items[i].row;
    } else {
        const CollationKeys &c = *keys.collation;
        for (size_t r = 0; r < n; ++r)
            sorted[r] = quint32(r);
        auto less = [&c, &shownAt, ascending](quint32 a, quint32 b) {
            const int cmp = c[a].compare(c[b]);
            if (cmp != 0)
                return ascending ? cmp < 0 : cmp > 0;
            return shownAt[a] < shownAt[b];
        };
        sortParallel(sorted, scratch.spareRows, less);
    }
    return std::span<const quint32>(sorted.data(), n);
}

std::span<const quint32> SortKeys::placesAfterSort()
{
    if (!m_scratch)
        return {};
    LargeVector<quint32> &shownAt = m_scratch->shownAt;
    const LargeVector<quint32> &sorted = m_scratch->rows;
    for (size_t i = 0; i < sorted.size(); ++i)
        shownAt[sorted[i]] = quint32(i);
    return std::span<const quint32>(shownAt.data(), shownAt.size());
}
