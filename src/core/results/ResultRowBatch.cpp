#include "ResultRowBatch.h"

#include "LargeMemory.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstring>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace {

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

} // namespace

QString resultsCellText(QByteArrayView bytes)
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
    const QByteArray repaired = resultsCellText(QByteArrayView(data, bytes)).toUtf8();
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
    return resultsCellText(cellUtf8(n));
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
