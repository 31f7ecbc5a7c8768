/*
 * Forwards each call to a RowCursor. Rows come back through a Sink that the cursor calls, and the
 * Sink appends their cells to the batch passed to the current next().
 */
#include "ResultRowReader.h"

#include "platform/DatabaseConnection.h"
#include "platform/RowCursor.h"

// Appends each row it is handed to the batch of the current next().
struct ResultRowReader::Sink final : RowSink {
    ResultRowBatch *batch = nullptr;
    void addRow(const QByteArrayView *cells, int count) override
    {
        for (int c = 0; c < count; ++c)
            batch->addUtf8Cell(cells[c].data(), cells[c].size());
    }
};

ResultRowReader::ResultRowReader(std::unique_ptr<RowCursor> rows)
    : m_rows(std::move(rows)), m_sink(std::make_unique<Sink>())
{
}

ResultRowReader::~ResultRowReader() = default;

std::unique_ptr<ResultRowReader> ResultRowReader::open(DatabaseConnection &conn, const QString &statement)
{
    return std::make_unique<ResultRowReader>(conn.openRows(statement));
}

QStringList ResultRowReader::headings() const
{
    return m_rows->headings();
}

bool ResultRowReader::next(ResultRowBatch &batch)
{
    // The sink is pointed at the batch again on each call, since each next() may be given a
    // different batch.
    m_sink->batch = &batch;
    return m_rows->next(*m_sink);
}

bool ResultRowReader::nextFirstCell(QString &text)
{
    ResultRowBatch row;
    // A throwaway batch sized by the headings. With no columns there is no first cell, so the
    // reader answers false without reading a row.
    row.columns = int(m_rows->headings().size());
    if (row.columns == 0 || !next(row))
        return false;
    // Decoded by resultsCellText, so a leading U+FEFF is kept, as next() would store it.
    text = row.cellText(0);
    return true;
}

const Outcome &ResultRowReader::outcome() const
{
    return m_rows->outcome();
}

void ResultRowReader::setWhileWaiting(std::function<int()> whileWaiting)
{
    m_rows->setWhileWaiting(std::move(whileWaiting));
}
