#pragma once
#include <QMutex>
#include <QWaitCondition>

// The ODBC statement handle a connection runs now, shared between the
// thread that owns it and the threads that cancel it. SQLCancel goes out
// with no lock held (a cancel that blocks on the network must hold neither
// the interrupter nor the owner's other work); only freeing the handle waits
// for a cancel that is inside the driver at that moment, since a handle
// cannot be freed under a call in progress.
class OdbcStatementSlot {
public:
    // The owner: the statement handle that runs from now on.
    void set(void *statementHandle);
    // The owner, before it frees the handle: no cancel uses it after this returns.
    void release();
    // Any thread: SQLCancel on the handle that runs, if any.
    void cancel();

private:
    QMutex m_mutex;
    QWaitCondition m_idle;
    void *m_statement = nullptr;
    int m_cancelling = 0;
};
