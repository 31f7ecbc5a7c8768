#pragma once
#include "ResultsModel.h"
#include "platform/Outcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DatabaseConnection;
class RowCursor;

// Reads the rows of one statement forward and appends each row's cells, as
// text, to a batch. Made and used on the thread that opened the connection.
//
// Every value arrives as the text the result list shows: NULL as "", the
// rest as the database's own text. SQLite, MariaDB/MySQL and PostgreSQL rows
// are read straight from the client library the driver uses (see
// DatabaseClient); converting each value to a number or date and back is
// what made reading through the Qt driver several times slower than the
// database's own client. SQL Server values come through the driver, dates as
// ISO text, date-times with a space.
class ResultRowReader {
public:
    explicit ResultRowReader(std::unique_ptr<RowCursor> rows);
    ~ResultRowReader();
    ResultRowReader(const ResultRowReader &) = delete;
    ResultRowReader &operator=(const ResultRowReader &) = delete;

    // Runs statement on an open connection. Never null: when the statement
    // fails, the reader has no rows and its outcome() has the driver's text.
    static std::unique_ptr<ResultRowReader> open(DatabaseConnection &conn, const QString &statement);

    QStringList headings() const;
    // Appends the next row to batch. False at the end of the rows, or on a
    // failure, which outcome() then describes.
    bool next(ResultRowBatch &batch);
    // The next row's first cell, as next() would add it. False at the end of
    // the rows, or on a failure, which outcome() then describes.
    bool nextFirstCell(QString &text);
    // ResultStatementFailed, with the driver's text, once the statement or the
    // reading failed.
    const Outcome &outcome() const;

    // What next() does while the next row has not come from the server. It
    // calls whileWaiting before waiting and again when the time it answered
    // has passed; no cell of the coming row has been added then, so the rows
    // in the batch can be handed on meanwhile. A negative answer ends the
    // wait, and next() answers false with no error (the read was stopped).
    // Without it, next() waits as long as the server takes. Where the
    // driver's fetch blocks (SQL Server), whileWaiting is called from a
    // helper thread while this thread waits in the fetch, never at the same
    // time as next() adds a row; whatever it touches is this thread's only
    // between calls of next().
    void setWhileWaiting(std::function<int()> whileWaiting);

private:
    struct Sink;
    std::unique_ptr<RowCursor> m_rows;
    std::unique_ptr<Sink> m_sink;
};
