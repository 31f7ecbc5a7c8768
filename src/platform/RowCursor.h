#pragma once
#include "platform/RowSink.h"

#include <QString>
#include <QStringList>
#include <functional>

// The rows of one running statement, read forward on the thread that owns
// its connection. Made by the connection's DatabaseClient, which knows how
// its kind of database reads rows; released before the connection closes.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    RowCursor(const RowCursor &) = delete;
    RowCursor &operator=(const RowCursor &) = delete;

    const QStringList &headings() const { return m_headings; }
    // Hands the next row to sink. False at the end of the rows, when the
    // read was stopped (see setWhileWaiting()), or on a failure, which
    // error() then describes.
    virtual bool next(RowSink &sink) = 0;
    QString error() const { return m_error; }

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

    QStringList m_headings;
    QString m_error;
    std::function<int()> m_whileWaiting;
};
