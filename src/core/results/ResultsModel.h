#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class DisplayResultsThread;

// Rows on their way from the reader to the list: the cells' texts back to
// back in one string, with the offset where each cell ends, row by row.
// The list keeps the string as it is, so a batch is never copied cell by cell.
struct ResultRowBatch {
    int columns = 0;
    QString text;
    std::vector<quint32> cellEnds;

    int rows() const { return columns > 0 ? int(cellEnds.size() / size_t(columns)) : 0; }
    void addCell(QStringView cell)
    {
        text.append(cell);
        cellEnds.push_back(quint32(text.size()));
    }
    void addCell(QLatin1StringView cell)
    {
        text.append(cell);
        cellEnds.push_back(quint32(text.size()));
    }
    // A cell given as UTF-8, decoded straight into the batch.
    void addUtf8Cell(const char *data, qsizetype bytes);
    // The text of cell n, counted across rows.
    QString cellText(qsizetype n) const;

    // Makes the batch ready to be handed to the list, which keeps it whole.
    void seal();
    // An empty batch to fill after this one, sized for a like amount of rows.
    ResultRowBatch successor() const;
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

    explicit ResultsModel(QObject *parent = nullptr);
    ~ResultsModel() override;

    void setColumnTypeLookup(ColumnTypeLookup lookup) { m_columnType = std::move(lookup); }

    // Empties the list (rows and headings) and starts a new generation.
    quint64 clear();
    // Empties the rows only: the headings, and so the columns, stay until
    // the next fill sets them. Starts a new generation as clear() does.
    quint64 clearRows();
    // clear(), taking the new generation for a fill made by filler.
    quint64 beginFill(DisplayResultsThread *filler);
    quint64 generation() const { return m_generation; }
    // The fill that owns the current generation, if it still exists.
    DisplayResultsThread *currentFill() const;

    // Sets the headings, and so the column count, of an empty list.
    bool setHeadings(quint64 generation, const QStringList &headings);
    // Appends the rows of the batches with one insertion; false (and nothing
    // added) when the generation is not the current one.
    bool appendBatches(quint64 generation, std::vector<ResultRowBatch> &batches);

    QStringList headings() const { return m_headings; }
    QString heading(int column) const { return m_headings.value(column); }
    // The text of a cell, rows and columns from 0, rows in the shown order.
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable: rows with equal values keep their current order. A column of
    // -1 (no sort column) leaves the order alone.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // How a column is compared when the list sorts by it.
    enum class SortKind { Text, Number, Money };
    SortKind sortKindOf(int column) const;

private:
    struct RowRef {
        quint32 chunk;
        quint32 row; // within the chunk
    };
    QStringView cellView(size_t storedRow, int column) const;
    size_t storedRow(int shownRow) const { return m_order.empty() ? size_t(shownRow) : m_order[size_t(shownRow)]; }
    void release();

    ColumnTypeLookup m_columnType;
    QStringList m_headings;
    std::vector<ResultRowBatch> m_chunks; // the batches as they arrived, kept whole
    std::vector<RowRef> m_rows;           // in arrival order
    std::vector<quint32> m_order;         // shown row -> arrival row; empty while unsorted
    quint64 m_generation = 0;
    QPointer<DisplayResultsThread> m_filler;
};

// The number at the start of a cell's text, as the list sorts numeric
// columns: a period is the decimal point, and a text that does not start
// with a number counts as 0. A money text ("$1,000.00", "-$5.00", "(5.00)",
// or any cell when money is true) counts by its amount: currency signs are
// skipped, commas between digits group thousands, and parentheses mean minus.
double resultsCellNumber(QStringView text, bool money);
