#pragma once
#include "CellNumbers.h"
#include "ResultRowBatch.h"
#include "SortKeys.h"

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class DisplayResultsThread;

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
    // -1 (no sort column) leaves the order alone. A sort that fails (no
    // memory, no thread to be had) leaves the rows as they were and tells
    // sortFailed.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Done, or why the last sort failed.
    const Outcome &sortOutcome() const { return m_sortOutcome; }
    // The column and direction of the last sort that succeeded, as the
    // list's heading marks it: column -1 after sort(-1) or once the rows
    // were emptied.
    struct SortedBy {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    SortedBy sortedBy() const { return m_sortedBy; }

    // How a column is compared when the list sorts by it.
    using SortKind = SortKeys::Kind;
    SortKind sortKindOf(int column) const;

signals:
    // A sort failed; the rows kept their order. error says why.
    void sortFailed(const QString &error);

private:
    // The batch holding a stored row and the row within it; hint is where
    // the last search ended, so that neighbouring rows are found at once.
    std::pair<const ResultRowBatch *, size_t> locate(size_t storedRow, size_t &hint) const;
    QByteArrayView storedCell(size_t storedRow, int column, size_t &hint) const;
    size_t storedRow(int shownRow) const { return m_order.empty() ? size_t(shownRow) : m_order[size_t(shownRow)]; }
    // The sort keys' reading of a column: the cells of stored rows begin to
    // end - 1, from any thread.
    void readColumn(int column, size_t begin, size_t end, const SortKeys::CellVisitor &visit) const;
    void release();
    void failSort(const Outcome &outcome);

    ColumnTypeLookup m_columnType;
    QStringList m_headings;
    std::vector<ResultRowBatch> m_batches; // as they arrived, kept whole
    std::vector<size_t> m_batchEnds;       // rows in the batches up to and including each one
    size_t m_rows = 0;
    std::vector<quint32> m_order;          // shown row -> stored row; empty while unsorted
    std::vector<quint32> m_spareOrder;     // a sort's new order before it is taken, then the old one
    mutable size_t m_hint = 0;             // locate()'s hint for the GUI thread's reads
    SortKeys m_sortKeys;                   // made at the first sort by a column, kept until the rows change
    SortedBy m_sortedBy;
    Outcome m_sortOutcome;
    quint64 m_generation = 0;
    QPointer<DisplayResultsThread> m_filler;
};
