#include "ResultsModel.h"

#include "DisplayResultsThread.h"

#include <QBrush>
#include <QCollator>
#include <QCollatorSortKey>
#include <QColor>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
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

size_t helperThreads(size_t n, size_t rowsEach)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::max<size_t>(1, std::min<size_t>(std::min(hardware, 8u), n / rowsEach));
}

// A stable sort of row numbers by a strict weak order, shared out among
// threads: each sorts a slice, then neighbouring slices are merged (merging
// is stable too, the left slice first), the merges of one round in parallel.
template <class Less>
void stableSortRows(std::vector<quint32> &rows, Less less)
{
    const size_t n = rows.size();
    const size_t parts = helperThreads(n, 25000);
    if (parts == 1) {
        std::stable_sort(rows.begin(), rows.end(), less);
        return;
    }
    std::vector<size_t> bounds(parts + 1);
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = n * i / parts;
    auto inParallel = [](std::vector<std::function<void()>> &tasks) {
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < tasks.size(); ++i)
            helpers.emplace_back(tasks[i]);
        if (!tasks.empty())
            tasks[0]();
        for (std::thread &t : helpers)
            t.join();
    };
    std::vector<std::function<void()>> tasks;
    for (size_t i = 0; i < parts; ++i)
        tasks.push_back([&, i] { std::stable_sort(rows.begin() + bounds[i], rows.begin() + bounds[i + 1], less); });
    inParallel(tasks);
    for (size_t width = 1; width < parts; width *= 2) {
        tasks.clear();
        for (size_t i = 0; i + width < parts; i += 2 * width) {
            const size_t lo = bounds[i], mid = bounds[i + width], hi = bounds[std::min(i + 2 * width, parts)];
            tasks.push_back([&, lo, mid, hi] { std::inplace_merge(rows.begin() + lo, rows.begin() + mid, rows.begin() + hi, less); });
        }
        inParallel(tasks);
    }
}

// The platform's text order, by collation keys made once per row. Making
// them is most of a text sort's time, so the rows are shared out among
// threads, each with a collator of its own (a collator must not be shared
// between threads).
class TextKeys {
public:
    TextKeys(size_t n, const std::function<QString(size_t)> &text) : m_keys(n)
    {
        const size_t parts = helperThreads(n, 10000);
        const size_t share = (n + parts - 1) / parts;
        m_parts.resize(parts);
        auto makeKeys = [&](size_t part) {
            QCollator collator;
            std::vector<QCollatorSortKey> &keys = m_parts[part];
            const size_t begin = std::min(n, part * share), end = std::min(n, begin + share);
            keys.reserve(end - begin);
            for (size_t r = begin; r < end; ++r)
                keys.push_back(collator.sortKey(text(r)));
        };
        std::vector<std::thread> helpers;
        for (size_t part = 1; part < parts; ++part)
            helpers.emplace_back(makeKeys, part);
        makeKeys(0);
        for (std::thread &t : helpers)
            t.join();
        for (size_t r = 0; r < n; ++r)
            m_keys[r] = &m_parts[r / share][r % share];
    }
    const QCollatorSortKey &operator[](size_t row) const { return *m_keys[row]; }

private:
    std::vector<std::vector<QCollatorSortKey>> m_parts;
    std::vector<const QCollatorSortKey *> m_keys;
};

} // namespace

double resultsCellNumber(QStringView s, bool money)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && s[i].isSpace())
        ++i;

    bool negative = false, signSeen = false, paren = false, currency = false;
    while (i < n) {
        const QChar c = s[i];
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
            while (i < n && s[i].isSpace())
                ++i;
        } else {
            break;
        }
    }
    // A bare "(" or a currency sign before the number only counts in money form.
    const bool grouping = money || currency || paren;

    std::string digits;
    digits.reserve(32);
    bool any = false;
    while (i < n) {
        const QChar c = s[i];
        if (isAsciiDigit(c)) {
            digits.push_back(char(c.unicode()));
            any = true;
            ++i;
        } else if (grouping && c == u',' && any && i + 1 < n && isAsciiDigit(s[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    if (i < n && s[i] == u'.') {
        digits.push_back('.');
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            digits.push_back(char(s[i].unicode()));
            any = true;
            ++i;
        }
    }
    if (!any)
        return 0;
    if (i + 1 < n && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (s[j] == u'-' || s[j] == u'+')
            exponent.push_back(char(s[j++].unicode()));
        if (j < n && isAsciiDigit(s[j])) {
            while (j < n && isAsciiDigit(s[j]))
                exponent.push_back(char(s[j++].unicode()));
            digits += exponent;
            i = j;
        }
    }
    if (paren) {
        // "(5.00)" is minus five; a "(" that is never closed makes no number.
        while (i < n && (s[i].isSpace() || s[i].category() == QChar::Symbol_Currency))
            ++i;
        if (i >= n || s[i] != u')')
            return 0;
        negative = !negative;
    }

    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    Q_UNUSED(end);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest it can hold.
        const bool tiny = digits.find("e-") != std::string::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

void ResultRowBatch::addUtf8Cell(const char *data, qsizetype bytes)
{
    // Never more UTF-16 units than UTF-8 bytes.
    const qsizetype used = text.size();
    if (text.capacity() < used + bytes)
        text.reserve(std::max(used + bytes, 2 * text.capacity()));
    text.resize(used + bytes);
    // Stateless: every cell is a text of its own. ConvertInitialBom: a cell
    // that starts with U+FEFF keeps it; the decoder would otherwise take it
    // for a byte-order mark and drop it.
    thread_local QStringDecoder decoder(QStringDecoder::Utf8,
                                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar *begin = text.data();
    QChar *end = decoder.appendToBuffer(begin + used, QByteArrayView(data, bytes));
    text.truncate(end - begin);
    cellEnds.push_back(quint32(text.size()));
}

QString ResultRowBatch::cellText(qsizetype n) const
{
    const quint32 start = n == 0 ? 0 : cellEnds[size_t(n - 1)];
    return text.mid(start, cellEnds[size_t(n)] - start);
}

void ResultRowBatch::seal()
{
    text.squeeze();
    cellEnds.shrink_to_fit();
}

ResultRowBatch ResultRowBatch::successor() const
{
    ResultRowBatch next;
    next.columns = columns;
    next.text.reserve(text.size() + text.size() / 4);
    return next;
}

ResultsModel::ResultsModel(QObject *parent) : QAbstractTableModel(parent) {}

ResultsModel::~ResultsModel() = default;

void ResultsModel::release()
{
    // Swapped with empty vectors so that the memory of a large result goes back.
    std::vector<ResultRowBatch>().swap(m_chunks);
    std::vector<RowRef>().swap(m_rows);
    std::vector<quint32>().swap(m_order);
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
    const quint64 g = clear();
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
    qsizetype total = 0;
    for (const ResultRowBatch &b : batches)
        if (b.columns == columns)
            total += b.rows();
    if (total == 0 || columns == 0)
        return true;

    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, int(first + total - 1));
    for (ResultRowBatch &b : batches) {
        const int rows = b.rows();
        if (b.columns != columns || rows == 0)
            continue;
        const auto chunk = quint32(m_chunks.size());
        m_chunks.push_back(std::move(b));
        for (int r = 0; r < rows; ++r) {
            if (!m_order.empty()) // sorted: new rows go below the sorted ones
                m_order.push_back(quint32(m_rows.size()));
            m_rows.push_back({chunk, quint32(r)});
        }
    }
    endInsertRows();
    return true;
}

QStringView ResultsModel::cellView(size_t storedRow, int column) const
{
    const RowRef &ref = m_rows[storedRow];
    const ResultRowBatch &b = m_chunks[ref.chunk];
    const size_t cell = size_t(ref.row) * size_t(b.columns) + size_t(column);
    const quint32 start = cell == 0 ? 0 : b.cellEnds[cell - 1];
    return QStringView(b.text).mid(start, b.cellEnds[cell] - start);
}

QString ResultsModel::cellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_headings.size())
        return QString();
    return cellView(storedRow(row), column).toString();
}

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_headings.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellView(storedRow(index.row()), index.column()).toString();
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
    if (type.isEmpty() && isAggregateHeading(h))
        return SortKind::Number;
    return SortKind::Text;
}

void ResultsModel::sort(int column, Qt::SortOrder sortOrder)
{
    if (column < 0 || column >= m_headings.size() || m_rows.size() < 2)
        return;
    const SortKind kind = sortKindOf(column);
    const size_t n = m_rows.size();
    std::vector<quint32> order = m_order;
    if (order.empty()) {
        order.resize(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = quint32(i);
    }
    const bool ascending = sortOrder == Qt::AscendingOrder;

    // Keys are computed once per row, and the rows sorted by a strict order
    // of their keys; the stable sort keeps rows with equal keys as they were.
    if (kind == SortKind::Text) {
        const TextKeys keys(n, [&](size_t r) { return cellView(r, column).toString(); });
        if (ascending)
            stableSortRows(order, [&](quint32 a, quint32 b) { return keys[a].compare(keys[b]) < 0; });
        else
            stableSortRows(order, [&](quint32 a, quint32 b) { return keys[b].compare(keys[a]) < 0; });
    } else {
        std::vector<double> keys(n);
        const bool money = kind == SortKind::Money;
        for (size_t r = 0; r < n; ++r)
            keys[r] = resultsCellNumber(cellView(r, column), money);
        if (ascending)
            stableSortRows(order, [&](quint32 a, quint32 b) { return keys[a] < keys[b]; });
        else
            stableSortRows(order, [&](quint32 a, quint32 b) { return keys[b] < keys[a]; });
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    if (!before.isEmpty()) {
        std::vector<quint32> shownAt(n);
        for (size_t i = 0; i < order.size(); ++i)
            shownAt[order[i]] = quint32(i);
        after.reserve(before.size());
        for (const QModelIndex &idx : before)
            after << index(int(shownAt[storedRow(idx.row())]), idx.column());
    }
    m_order.swap(order);
    if (!before.isEmpty())
        changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
