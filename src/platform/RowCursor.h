#pragma once
#include "platform/Outcome.h"
#include "platform/RowSink.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The rows of one running statement, read forward on the thread that owns
// its connection. Made by the connection's DatabaseClient, which knows how
// its kind of database reads rows; released before the connection closes.
// A statement that fails still gives a cursor, never null: one with no rows
// whose outcome() says why.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    // A cursor of a statement that did not run: no headings, no rows.
    static std::unique_ptr<RowCursor> failed(Outcome outcome);

    // What failed, where the client library gives no text for a failure.
    static constexpr char StatementFailed[] = "The server did not run the statement.";
    static constexpr char ReadingFailed[] = "The server ended the search before all rows were read.";

    const QStringList &headings() const { return m_headings; }
    // Hands the next row to sink. False at the end of the rows, when the
    // read was stopped (see setWhileWaiting()), or on a failure, which
    // outcome() then describes.
    virtual bool next(RowSink &sink) = 0;
    // Done, or ResultStatementFailed with the driver's text once the statement or the
    // reading of its rows failed.
    const Outcome &outcome() const { return m_outcome; }

    // What next() does while the next row has not come. whileWaiting is
    // called before a wait and again when the time it answered (in
    // milliseconds) has passed; no cell of the coming row has gone to the
    // sink then, so the rows handed over so far are whole. A negative answer
    // stops the read: next() answers false with no error. Readers whose
    // driver call blocks (the generic one) call it from a helper thread
    // while the owning thread waits in that call, never while next() hands
    // a row over. Without it, next() waits as long as the server takes.
    void setWhileWaiting(std::function<int()> whileWaiting) { m_whileWaiting = std::move(whileWaiting); }

protected:
    RowCursor() = default;
    // Waits until socket is ready for events (as for poll()), asking
    // whileWaiting meanwhile. False when the read was stopped.
    bool waitForServer(int socket, short events);
    // The statement or the reading failed: the driver's text says why.
    void fail(const QString &text) { m_outcome = Outcome::failed(ResultStatementFailed, text); }

    QStringList m_headings;
    Outcome m_outcome;
    std::function<int()> m_whileWaiting;
};
