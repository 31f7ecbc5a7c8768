#pragma once
#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <memory>

// The ODBC statement handle a connection runs now, shared between the
// thread that owns it and the threads that cancel it. SQLCancel goes out
// with no lock held, on a thread of its own (a cancel that blocks on the
// network must hold neither the interrupter nor the owner's other work).
// A handle cannot be freed under a call in progress, so freeing it waits
// for a cancel that is inside the driver at that moment, up to the cancel's
// bound; past it the handle and its connection are given up, never freed,
// and the owner goes on.
class OdbcStatementSlot : public std::enable_shared_from_this<OdbcStatementSlot> {
public:
    // The owner: the statement handle that runs from now on.
    void set(void *statementHandle);
    // The owner, before it frees the handle: no cancel uses it after this
    // returns. False when a cancel is still inside the driver past its
    // bound: the handle must then never be freed, nor its connection closed.
    bool release();
    // Any thread: SQLCancel on the handle that runs, if any and if no
    // cancel is on its way already. Returns once the driver has, or at
    // CancelRequest::BoundMilliseconds (the SQLCancel goes on by itself).
    void cancel();
    // True once release() has given the handle up.
    bool givenUp() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_idle;
    void *m_statement = nullptr;
    bool m_cancelling = false;
    QDeadlineTimer m_cancelBound; // when the cancel on its way passes its bound
    bool m_givenUp = false;
};
