#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <memory>
#include <vector>

// Rows on their way from the reader to the list, and then in the list: each
// cell's text as UTF-8, back to back in blocks of a fixed size that are
// filled once and never grown, moved or copied, with the offset where each
// cell ends. A batch's successor goes on filling the block where the batch
// stopped, so that no block is left half empty between batches. The list
// keeps the batch whole. A cell becomes a QString only when it is shown,
// sorted in a locale's text order, or exported from another kind of model.
struct ResultRowBatch {
    int columns = 0;

    ResultRowBatch();
    ResultRowBatch(ResultRowBatch &&other) noexcept;
    ResultRowBatch &operator=(ResultRowBatch &&other) noexcept;
    ~ResultRowBatch();

    int rows() const { return columns > 0 ? int(m_cells / size_t(columns)) : 0; }
    void addCell(QStringView cell);
    void addCell(QLatin1StringView cell);
    // A cell given as UTF-8. Bytes that are not UTF-8 are kept as the
    // replacement characters a UTF-8 decoder shows for them.
    void addUtf8Cell(const char *data, qsizetype bytes);
    // The text of cell n, counted across rows. A leading U+FEFF is kept.
    QString cellText(qsizetype n) const;
    // Its UTF-8 bytes (always well-formed), valid as long as the batch.
    QByteArrayView cellUtf8(qsizetype n) const;
    // The cells of a row at once, columns of them into cells.
    void rowUtf8(int row, QByteArrayView *cells) const;

    // An empty batch to fill after this one, in the rest of its last block.
    // This batch's cells stay as they are; the two may be on different threads.
    ResultRowBatch successor() const;

    // Cells are placed in blocks of this size (a huge page where the system
    // has them: one page fault maps a whole block). A longer cell gets a run
    // of whole blocks of its own, whose unused end takes the cells after it.
    static constexpr size_t BlockBytes = size_t(2) << 20;
    // A batch that is no successor starts in a small block, so that a batch
    // of a row or two costs little.
    static constexpr size_t FirstBlockBytes = size_t(64) << 10;

private:
    struct Block;
    struct BlockSource;
    // Where the block holding virtual offset p ends for cells: the next
    // block's start, or sooner for the first block.
    quint64 usableEnd(quint64 p) const { return p < BlockBytes ? m_firstEnd : (p / BlockBytes + 1) * BlockBytes; }
    quint64 endOf(size_t cell) const { return m_endBlocks[cell / IndexBlockCells][cell % IndexBlockCells]; }
    // The cell that ends at end, the one before it having ended at previous.
    QByteArrayView cellBetween(quint64 previous, quint64 end) const;
    // Room for a cell of bytes, its end recorded; the cells' places follow
    // from their ends alone (see cellUtf8()).
    char *place(size_t bytes);
    void addValidUtf8(const char *data, size_t bytes);

    static constexpr size_t IndexBlockCells = 4096;
    // Makes the next block ready while this one fills; passed on to the
    // successor, which goes on filling.
    mutable std::unique_ptr<BlockSource> m_source;
    std::vector<std::shared_ptr<Block>> m_owned;         // the blocks, the one being filled last
    std::vector<char *> m_blockAt;                       // block number -> its start, or null
    std::vector<std::unique_ptr<quint32[]>> m_endBlocks; // cell ends, IndexBlockCells to a block
    size_t m_cells = 0;
    quint64 m_base = 0;                   // where the first cell may start
    quint64 m_firstEnd = FirstBlockBytes; // where cells of the first block must end by
    quint64 m_used = 0;                   // where the next cell may start
};

// A cell's UTF-8 as text, a leading U+FEFF kept (a decoder would otherwise
// take it for a byte-order mark and drop it).
QString resultsCellText(QByteArrayView utf8);
