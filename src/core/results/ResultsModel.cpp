#include "ResultsModel.h"

#include "DisplayResultsThread.h"

#include <QBrush>
#include <QCollator>
#include <QCollatorSortKey>
#include <QColor>
#include <QStringDecoder>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>

namespace {

// UTF-8 text as a QString, a leading U+FEFF kept (a decoder would otherwise
// take it for a byte-order mark and drop it).
QString decodeUtf8(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

bool isAscii(const char *data, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    return true;
}

// Well-formed UTF-8 by the Unicode standard's table: no overlong forms, no
// surrogates, nothing beyond U+10FFFF. Text that passes decodes unchanged.
bool isWellFormedUtf8(const char *data, size_t n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, s + i, 8);
                if (word & 0x8080808080808080ull)
                    break;
                i += 8;
            }
            continue;
        }
        const unsigned char c = s[i];
        auto continuation = [&](size_t k) { return (s[k] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || !continuation(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || !continuation(i + 1) || !continuation(i + 2))
                return false;
            if ((c == 0xE0 && s[i + 1] < 0xA0) || (c == 0xED && s[i + 1] >= 0xA0))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= n || !continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            if ((c == 0xF0 && s[i + 1] < 0x90) || (c == 0xF4 && s[i + 1] >= 0x90))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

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

// The number at the start of a text given as UTF-16 units, or as bytes of
// ASCII text (which are their own units).
template <class Unit>
double cellNumber(const Unit *s, qsizetype n, bool money)
{
    auto at = [s](qsizetype i) { return QChar(char16_t(s[i])); };
    qsizetype i = 0;
    while (i < n && at(i).isSpace())
        ++i;

    bool negative = false, signSeen = false, paren = false, currency = false;
    while (i < n) {
        const QChar c = at(i);
        if (c == u'(' && !paren && !signSeen && !currency) {
            paren = true;
            ++i;
        } else if ((c == u'-' || c == u'+') && !signSeen) {
            negative = c == u'-';
            signSeen = true;
            ++i;
        } else if (c.category() == QChar::Symbol_Currency) {
            currency = true;
            ++i;
            while (i < n && at(i).isSpace())
                ++i;
        } else {
            break;
        }
    }
    // A bare "(" or a currency sign before the number only counts in money form.
    const bool grouping = money || currency || paren;

    char digits[64];
    std::string longDigits; // for the rare number of more than 60 characters
    int used = 0;
    auto push = [&](char c) {
        if (used < int(sizeof digits) - 1) {
            digits[used++] = c;
        } else {
            if (longDigits.empty())
                longDigits.assign(digits, size_t(used));
            longDigits.push_back(c);
        }
    };
    bool any = false;
    while (i < n) {
        const char16_t c = char16_t(s[i]);
        if (isAsciiDigit(c)) {
            push(char(c));
            any = true;
            ++i;
        } else if (grouping && c == u',' && any && i + 1 < n && isAsciiDigit(char16_t(s[i + 1]))) {
            ++i;
        } else {
            break;
        }
    }
    if (i < n && char16_t(s[i]) == u'.') {
        push('.');
        ++i;
        while (i < n && isAsciiDigit(char16_t(s[i]))) {
            push(char(s[i]));
            any = true;
            ++i;
        }
    }
    if (!any)
        return 0;
    if (i + 1 < n && (char16_t(s[i]) == u'e' || char16_t(s[i]) == u'E')) {
        qsizetype j = i + 1;
        const bool signed_ = char16_t(s[j]) == u'-' || char16_t(s[j]) == u'+';
        const qsizetype firstDigit = signed_ ? j + 1 : j;
        if (firstDigit < n && isAsciiDigit(char16_t(s[firstDigit]))) {
            push('e');
            if (signed_)
                push(char(s[j++]));
            while (j < n && isAsciiDigit(char16_t(s[j])))
                push(char(s[j++]));
            i = j;
        }
    }
    if (paren) {
        // "(5.00)" is minus five; a "(" that is never closed makes no number.
        while (i < n && (at(i).isSpace() || at(i).category() == QChar::Symbol_Currency))
            ++i;
        if (i >= n || at(i) != u')')
            return 0;
        negative = !negative;
    }

    const char *first = longDigits.empty() ? digits : longDigits.data();
    const char *last = longDigits.empty() ? digits + used : longDigits.data() + longDigits.size();
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    Q_UNUSED(end);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest it can hold.
        const bool tiny = std::string_view(first, size_t(last - first)).find("e-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

size_t helperThreads(size_t n, size_t rowsEach)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min<size_t>(std::min(hardware, 8u), n / rowsEach));
}

// Runs task(part) for parts 0 .. parts-1, all but the first on threads of their own.
template <class Task>
void inParallel(size_t parts, Task task)
{
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < parts; ++part)
        helpers.emplace_back(task, part);
    if (parts > 0)
        task(size_t(0));
    for (std::thread &t : helpers)
        t.join();
}

// Memory for a large array: whole huge pages where the system has them,
// which a single fault maps. Fresh pages are what a sort or a fill of many
// rows waits on most, on some machines more than on the work itself.
constexpr size_t HugePageBytes = size_t(2) << 20;

char *mapLarge(size_t bytes)
{
#if defined(Q_OS_UNIX)
    const size_t span = bytes + HugePageBytes;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<quintptr>(p);
    const quintptr aligned = (at + HugePageBytes - 1) & ~quintptr(HugePageBytes - 1);
    if (aligned > at)
        munmap(p, aligned - at);
    if (const size_t tail = at + span - (aligned + bytes))
        munmap(reinterpret_cast<void *>(aligned + bytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char *>(aligned);
#else
    return new char[bytes];
#endif
}

void unmapLarge(char *data, size_t bytes)
{
#if defined(Q_OS_UNIX)
    munmap(data, bytes);
#else
    Q_UNUSED(bytes);
    delete[] data;
#endif
}

// For the arrays of a sort: large ones in huge pages, small ones as usual.
template <class T>
struct LargeAllocator {
    using value_type = T;
    static constexpr size_t SmallBytes = size_t(256) << 10;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U> &) {}
    static size_t mapped(size_t n) { return (n * sizeof(T) + HugePageBytes - 1) / HugePageBytes * HugePageBytes; }
    T *allocate(size_t n)
    {
        if (n * sizeof(T) < SmallBytes)
            return std::allocator<T>().allocate(n);
        return reinterpret_cast<T *>(mapLarge(mapped(n)));
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < SmallBytes)
            std::allocator<T>().deallocate(p, n);
        else
            unmapLarge(reinterpret_cast<char *>(p), mapped(n));
    }
    friend bool operator==(const LargeAllocator &, const LargeAllocator &) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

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

} // namespace

// ---------------------------------------------------------------- numbers

double resultsCellNumber(QStringView s, bool money)
{
    return cellNumber(s.utf16(), s.size(), money);
}

double resultsCellNumber(QByteArrayView utf8, bool money)
{
    if (isAscii(utf8.data(), size_t(utf8.size())))
        return cellNumber(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), money);
    // A currency sign or a space beyond ASCII: read as characters.
    const QString text = decodeUtf8(utf8);
    return resultsCellNumber(QStringView(text), money);
}

// ---------------------------------------------------------------- batch

// A block, or a run of blocks for one long cell, and its memory.
struct ResultRowBatch::Block {
    explicit Block(size_t size) : bytes(size), mapped(size % BlockBytes == 0)
    {
        // Whole blocks are aligned huge pages where the system has them; the
        // small first block is not zeroed, so pages no cell reaches cost nothing.
        data = mapped ? mapLarge(size) : new char[size];
    }
    ~Block()
    {
        if (mapped)
            unmapLarge(data, bytes);
        else
            delete[] data;
    }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    char *data = nullptr;
    size_t bytes;
    bool mapped = false;
};

// Makes whole blocks ready ahead of the batch that fills them, on a thread
// of its own: the system maps and zeroes a fresh block's pages while the
// batch still fills the block before it. That work takes as long as reading
// the rows on some machines, and now runs beside it.
struct ResultRowBatch::BlockSource {
    std::future<std::shared_ptr<Block>> next;

    ~BlockSource()
    {
        if (next.valid())
            next.wait();
    }

    std::shared_ptr<Block> take()
    {
        std::shared_ptr<Block> block = next.valid() ? next.get() : makeMapped();
        try {
            next = std::async(std::launch::async, &BlockSource::makeMapped);
        } catch (const std::system_error &) {
            // No thread to spare: the next block is made when it is needed.
        }
        return block;
    }

    static std::shared_ptr<Block> makeMapped()
    {
        auto block = std::make_shared<Block>(BlockBytes);
        // A write to each page makes the system map it (a huge page at the first).
        for (size_t at = 0; at < BlockBytes; at += 4096)
            block->data[at] = 0;
        return block;
    }
};

ResultRowBatch::ResultRowBatch() = default;
ResultRowBatch::ResultRowBatch(ResultRowBatch &&other) noexcept = default;
ResultRowBatch &ResultRowBatch::operator=(ResultRowBatch &&other) noexcept = default;
ResultRowBatch::~ResultRowBatch() = default;

char *ResultRowBatch::place(size_t bytes)
{
    // A cell that does not fit in the rest of its block starts the next one.
    quint64 start = m_used;
    if (start + bytes > usableEnd(start))
        start = (start / BlockBytes + 1) * BlockBytes;
    const quint64 end = start + bytes;
    // Batches are handed over every few thousand rows or hundredths of a
    // second, far below this; a single row cannot reach it either.
    if (end > std::numeric_limits<quint32>::max())
        throw std::length_error("a batch of result rows holds at most 4 GiB");

    char *at = nullptr;
    if (bytes > 0) {
        const size_t first = size_t(start / BlockBytes), last = size_t((end - 1) / BlockBytes);
        if (m_blockAt.size() <= last)
            m_blockAt.resize(last + 1, nullptr);
        if (!m_blockAt[first]) {
            if (first == 0) {
                m_owned.push_back(std::make_shared<Block>(size_t(m_firstEnd)));
            } else if (first == last) {
                if (!m_source)
                    m_source = std::make_unique<BlockSource>();
                m_owned.push_back(m_source->take());
            } else { // a long cell's run of blocks
                m_owned.push_back(std::make_shared<Block>((last - first + 1) * BlockBytes));
            }
            for (size_t i = first; i <= last; ++i)
                m_blockAt[i] = m_owned.back()->data + (i - first) * BlockBytes;
        }
        at = m_blockAt[first] + start % BlockBytes;
    }
    const size_t slot = m_cells % IndexBlockCells;
    if (slot == 0)
        m_endBlocks.emplace_back(new quint32[IndexBlockCells]);
    m_endBlocks.back()[slot] = quint32(end);
    ++m_cells;
    m_used = end;
    return at;
}

void ResultRowBatch::addValidUtf8(const char *data, size_t bytes)
{
    if (char *to = place(bytes))
        std::memcpy(to, data, bytes);
}

void ResultRowBatch::addUtf8Cell(const char *data, qsizetype bytes)
{
    if (bytes <= 0) {
        place(0);
        return;
    }
    if (isWellFormedUtf8(data, size_t(bytes))) {
        addValidUtf8(data, size_t(bytes));
        return;
    }
    // Kept as a decoder shows it, so that every reader of the list (view,
    // sort, export) sees the same well-formed text.
    const QByteArray repaired = decodeUtf8(QByteArrayView(data, bytes)).toUtf8();
    addValidUtf8(repaired.constData(), size_t(repaired.size()));
}

void ResultRowBatch::addCell(QStringView cell)
{
    const QByteArray utf8 = cell.toUtf8();
    addUtf8Cell(utf8.constData(), utf8.size());
}

void ResultRowBatch::addCell(QLatin1StringView cell)
{
    const size_t n = size_t(cell.size());
    size_t high = 0;
    for (char c : cell)
        high += static_cast<unsigned char>(c) >= 0x80;
    char *to = place(n + high);
    if (!to)
        return;
    if (high == 0) {
        std::memcpy(to, cell.data(), n);
        return;
    }
    for (char ch : cell) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            *to++ = char(c);
        } else {
            *to++ = char(0xC0 | (c >> 6));
            *to++ = char(0x80 | (c & 0x3F));
        }
    }
}

QByteArrayView ResultRowBatch::cellBetween(quint64 previous, quint64 end) const
{
    // The rule place() follows: the cell starts where the one before it
    // ended, unless it did not fit in that block and starts the next.
    const quint64 start = end <= usableEnd(previous) ? previous : (previous / BlockBytes + 1) * BlockBytes;
    if (end == start)
        return QByteArrayView();
    return QByteArrayView(m_blockAt[size_t(start / BlockBytes)] + start % BlockBytes, qsizetype(end - start));
}

QByteArrayView ResultRowBatch::cellUtf8(qsizetype n) const
{
    return cellBetween(n == 0 ? m_base : endOf(size_t(n - 1)), endOf(size_t(n)));
}

void ResultRowBatch::rowUtf8(int row, QByteArrayView *cells) const
{
    size_t n = size_t(row) * size_t(columns);
    quint64 previous = n == 0 ? m_base : endOf(n - 1);
    for (int c = 0; c < columns; ++c, ++n) {
        const quint64 end = endOf(n);
        cells[c] = cellBetween(previous, end);
        previous = end;
    }
}

QString ResultRowBatch::cellText(qsizetype n) const
{
    return decodeUtf8(cellUtf8(n));
}

ResultRowBatch ResultRowBatch::successor() const
{
    ResultRowBatch next;
    next.columns = columns;
    next.m_source = std::move(m_source);
    // The block being filled is shared: this batch keeps the cells before
    // m_used, the successor places its own after them.
    const size_t block = size_t(m_used / BlockBytes);
    const quint64 offset = m_used % BlockBytes;
    const bool started = block == 0 ? m_used > 0 : offset > 0;
    if (started && block < m_blockAt.size() && m_blockAt[block] && !m_owned.empty()) {
        next.m_owned.push_back(m_owned.back());
        next.m_blockAt.push_back(m_blockAt[block]);
        next.m_firstEnd = block == 0 ? m_firstEnd : BlockBytes;
        next.m_base = next.m_used = offset;
    }
    return next;
}

// ---------------------------------------------------------------- sort keys

// A locale's text order, by collation keys made once per row. Making them is
// most of a text sort's time, so the rows are shared out among threads, each
// with a collator of its own (a collator must not be shared between threads).
class CollationKeys {
public:
    CollationKeys(size_t n, const std::function<QString(size_t)> &text) : m_keys(n)
    {
        const size_t parts = helperThreads(n, 10000);
        const size_t share = (n + parts - 1) / parts;
        m_parts.resize(parts);
        inParallel(parts, [&](size_t part) {
            QCollator collator;
            std::vector<QCollatorSortKey> &keys = m_parts[part];
            const size_t begin = std::min(n, part * share), end = std::min(n, begin + share);
            keys.reserve(end - begin);
            for (size_t r = begin; r < end; ++r)
                keys.push_back(collator.sortKey(text(r)));
        });
        for (size_t r = 0; r < n; ++r)
            m_keys[r] = &m_parts[r / share][r % share];
    }
    const QCollatorSortKey &operator[](size_t row) const { return *m_keys[row]; }

private:
    std::vector<std::vector<QCollatorSortKey>> m_parts;
    std::vector<const QCollatorSortKey *> m_keys;
};

// What a column's sort needs beyond its cells, made at its first sort and
// kept until the rows change.
struct ResultsModel::ColumnKeys {
    SortKind kind = SortKind::Text;
    bool byteOrder = false;                     // the cells' bytes are the keys
    LargeVector<double> numbers;                // by stored row, for numbers and money
    size_t sharedPrefix = 0;                    // bytes every cell of the column starts with
    std::unique_ptr<CollationKeys> collation;   // for a locale's text order
};

// The arrays of a sort, kept for the next one: fresh memory costs more than
// the sort.
struct ResultsModel::SortScratch {
    LargeVector<NumberItem> numbers, spareNumbers;
    LargeVector<TextItem> texts, spareTexts;
    LargeVector<quint32> rows, spareRows, shownAt;
};

// ---------------------------------------------------------------- model

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultsModel::~ResultsModel() = default;

void ResultsModel::release()
{
    // Swapped with empty vectors so that the memory of a large result goes back.
    std::vector<ResultRowBatch>().swap(m_batches);
    std::vector<size_t>().swap(m_batchEnds);
    std::vector<quint32>().swap(m_order);
    m_keys.clear();
    m_scratch.reset();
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
    m_keys.clear(); // made for fewer rows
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

void ResultsModel::forEachCell(int column, const std::function<void(size_t, QByteArrayView)> &f) const
{
    size_t stored = 0;
    for (const ResultRowBatch &b : m_batches) {
        const size_t rows = size_t(b.rows());
        for (size_t r = 0; r < rows; ++r)
            f(stored + r, b.cellUtf8(qsizetype(r) * b.columns + column));
        stored += rows;
    }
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
    return decodeUtf8(cellUtf8(row, column));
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
    QString text = decodeUtf8(QByteArrayView(data, qsizetype(take)));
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
    const QString type = m_columnType ? m_columnType(h) : QString();
    if (type == QLatin1String("Numeric"))
        return SortKind::Number;
    if (type == QLatin1String("Currency"))
        return SortKind::Money;
    if (type == QLatin1String("Date/Time"))
        return SortKind::DateTime;
    if (type.isEmpty() && isAggregateHeading(h))
        return SortKind::Number;
    return SortKind::Text;
}

const ResultsModel::ColumnKeys &ResultsModel::keysFor(int column, SortKind kind)
{
    if (m_keys.size() < size_t(m_headings.size()))
        m_keys.resize(size_t(m_headings.size()));
    std::unique_ptr<ColumnKeys> &slot = m_keys[size_t(column)];
    if (slot && slot->kind == kind)
        return *slot;

    auto keys = std::make_unique<ColumnKeys>();
    keys->kind = kind;
    const size_t n = m_rows;
    // ISO dates and times sort by their text's bytes; so does all text when
    // the locale is C, whose order is that of the code points.
    keys->byteOrder = kind == SortKind::DateTime
                      || (kind == SortKind::Text && QCollator().locale().language() == QLocale::C);
    if (kind == SortKind::Number || kind == SortKind::Money) {
        keys->numbers.resize(n);
        const bool money = kind == SortKind::Money;
        forEachCellParallel(column, [&](size_t r, QByteArrayView cell) {
            const double v = resultsCellNumber(cell, money);
            keys->numbers[r] = v == 0 ? 0.0 : v; // -0 sorts with 0
        });
    } else if (keys->byteOrder) {
        // The shared prefix is looked for in the first 64 bytes only: beyond
        // that, finding it would cost more than it saves.
        size_t prefix = 64;
        QByteArrayView first;
        bool firstSeen = false;
        forEachCell(column, [&](size_t, QByteArrayView cell) {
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
        keys->collation = std::make_unique<CollationKeys>(n, [this, column](size_t r) {
            size_t hint = 0; // each call may come from another thread
            return decodeUtf8(storedCell(r, column, hint));
        });
    }
    slot = std::move(keys);
    return *slot;
}

void ResultsModel::forEachCellParallel(int column, const std::function<void(size_t, QByteArrayView)> &f) const
{
    // Each helper reads its own share of the rows, with its own look-up hint.
    const size_t n = m_rows;
    const size_t parts = helperThreads(n, 20000);
    inParallel(parts, [&](size_t part) {
        size_t hint = 0;
        for (size_t r = n * part / parts, end = n * (part + 1) / parts; r < end; ++r)
            f(r, storedCell(r, column, hint));
    });
}

void ResultsModel::sort(int column, Qt::SortOrder sortOrder)
{
    if (column < 0 || column >= m_headings.size() || m_rows < 2)
        return;
    const ColumnKeys &keys = keysFor(column, sortKindOf(column));
    const size_t n = m_rows;
    if (!m_scratch)
        m_scratch = std::make_unique<SortScratch>();
    SortScratch &scratch = *m_scratch;
    const bool ascending = sortOrder == Qt::AscendingOrder;

    // Where each stored row is shown now: rows with equal keys keep that
    // order. The rows are read in the order they are stored, which is the
    // order of their memory.
    LargeVector<quint32> &shownAt = scratch.shownAt;
    shownAt.resize(n);
    if (m_order.empty()) {
        for (size_t r = 0; r < n; ++r)
            shownAt[r] = quint32(r);
    } else {
        for (size_t i = 0; i < n; ++i)
            shownAt[m_order[i]] = quint32(i);
    }
    LargeVector<quint32> &sorted = scratch.rows;
    sorted.resize(n);
    if (keys.kind == SortKind::Number || keys.kind == SortKind::Money) {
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
        forEachCellParallel(column, [&](size_t r, QByteArrayView cell) {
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

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    if (!before.isEmpty()) {
        // shownAt becomes where each stored row is shown after the sort.
        for (size_t i = 0; i < n; ++i)
            shownAt[sorted[i]] = quint32(i);
        after.reserve(before.size());
        for (const QModelIndex &idx : before)
            after << index(int(shownAt[storedRow(idx.row())]), idx.column());
    }
    m_order.assign(sorted.begin(), sorted.end());
    if (!before.isEmpty())
        changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
