#pragma once
#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class DisplayResultsThread;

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

// The rows of the last search, as text, in the order the list shows them.
// It is the only store of a search's results; the export writers read it.
//
// A fill belongs to a generation: clear() and beginFill() start a new one,
// and rows or headings handed in for an older generation are dropped, so a
// search that is still finishing can never add rows to a newer list.
class ResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Answers a column's type name ("Numeric", "Currency", "Text", ...) for
    // its heading, or "" when no display field has that name.
    using ColumnTypeLookup = std::function<QString(const QString &heading)>;

    // data() of this role answers the whole text of a cell; the display role
    // answers what the list shows of it (see shownText()).
    static constexpr int FullTextRole = Qt::UserRole + 1;
    // The most characters of a cell the list shows.
    static constexpr int ShownCharacters = 1000;

    explicit ResultsModel(QObject *parent = nullptr);
    ~ResultsModel() override;

    void setColumnTypeLookup(ColumnTypeLookup lookup) { m_columnType = std::move(lookup); }

    // Empties the list (rows and headings) and starts a new generation.
    quint64 clear();
    // Empties the rows only: the headings, and so the columns, stay until
    // the next fill sets them. Starts a new generation as clear() does.
    quint64 clearRows();
    // clearRows(), taking the new generation for a fill made by filler; its
    // headings replace the columns once its statement has returned.
    quint64 beginFill(DisplayResultsThread *filler);
    quint64 generation() const { return m_generation; }
    // The fill that owns the current generation, if it still exists.
    DisplayResultsThread *currentFill() const;

    // Sets the headings, and so the column count, of an empty list.
    bool setHeadings(quint64 generation, const QStringList &headings);
    // Appends the rows of the batches with one insertion, taking the batches
    // over whole; false (and nothing added) when the generation is not the
    // current one.
    bool appendBatches(quint64 generation, std::vector<ResultRowBatch> &batches);

    QStringList headings() const { return m_headings; }
    QString heading(int column) const { return m_headings.value(column); }
    // The whole text of a cell, rows and columns from 0, rows in the shown order.
    QString cellText(int row, int column) const;
    // The same as UTF-8, valid until the rows change; empty outside the list.
    QByteArrayView cellUtf8(int row, int column) const;
    // All cells of a row as UTF-8, at most capacity of them into cells;
    // answers how many (0 outside the list).
    int rowUtf8(int row, QByteArrayView *cells, int capacity) const;
    // What the list shows of a cell's text: its first line, at most
    // ShownCharacters of it, and "…" after it when anything was left out.
    static QString shownText(QByteArrayView utf8);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable: rows with equal values keep their current order. A column of
    // -1 (no sort column) leaves the order alone.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // How a column is compared when the list sorts by it.
    enum class SortKind { Text, Number, Money, DateTime };
    SortKind sortKindOf(int column) const;

private:
    struct ColumnKeys;
    struct SortScratch;
    // The batch holding a stored row and the row within it; hint is where
    // the last search ended, so that neighbouring rows are found at once.
    std::pair<const ResultRowBatch *, size_t> locate(size_t storedRow, size_t &hint) const;
    QByteArrayView storedCell(size_t storedRow, int column, size_t &hint) const;
    size_t storedRow(int shownRow) const { return m_order.empty() ? size_t(shownRow) : m_order[size_t(shownRow)]; }
    // Calls f(storedRow, cell) for every row of a column, in stored order;
    // the parallel one shares the rows out among threads.
    void forEachCell(int column, const std::function<void(size_t, QByteArrayView)> &f) const;
    void forEachCellParallel(int column, const std::function<void(size_t, QByteArrayView)> &f) const;
    const ColumnKeys &keysFor(int column, SortKind kind);
    void release();

    ColumnTypeLookup m_columnType;
    QStringList m_headings;
    std::vector<ResultRowBatch> m_batches; // as they arrived, kept whole
    std::vector<size_t> m_batchEnds;       // rows in the batches up to and including each one
    size_t m_rows = 0;
    std::vector<quint32> m_order;          // shown row -> stored row; empty while unsorted
    mutable size_t m_hint = 0;             // locate()'s hint for the GUI thread's reads
    // Sort keys per column, made at the first sort by it and kept until the rows change.
    std::vector<std::unique_ptr<ColumnKeys>> m_keys;
    std::unique_ptr<SortScratch> m_scratch;
    quint64 m_generation = 0;
    QPointer<DisplayResultsThread> m_filler;
};

// The number at the start of a cell's text, as the list sorts numeric
// columns: a period is the decimal point, and a text that does not start
// with a number counts as 0. A money text ("$1,000.00", "-$5.00", "(5.00)",
// or any cell when money is true) counts by its amount: currency signs are
// skipped, commas between digits group thousands, and parentheses mean minus.
double resultsCellNumber(QStringView text, bool money);
// The same for a cell's UTF-8 text.
double resultsCellNumber(QByteArrayView utf8, bool money);
