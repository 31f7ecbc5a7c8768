#include "OdbcStatementSlot.h"

#include "platform/BackgroundThreads.h"
#include "platform/DatabaseClient.h"

#include <QMutexLocker>

#include <sql.h>

void OdbcStatementSlot::set(void *statementHandle)
{
    QMutexLocker lock(&m_mutex);
    m_statement = statementHandle;
}

bool OdbcStatementSlot::release()
{
    QMutexLocker lock(&m_mutex);
    m_statement = nullptr;
    while (m_cancelling && !m_cancelBound.hasExpired())
        m_idle.wait(&m_mutex, m_cancelBound);
    if (m_cancelling)
        m_givenUp = true;
    return !m_cancelling;
}

void OdbcStatementSlot::cancel()
{
    QMutexLocker lock(&m_mutex);
    if (!m_statement || m_cancelling || m_givenUp)
        return;
    m_cancelling = true;
    m_cancelBound = QDeadlineTimer(CancelRequest::BoundMilliseconds);
    // A registered thread: the exit waits for it (bounded) before the driver
    // is unloaded. A driver whose cancel waits on a server that never
    // answers (one that sends it on a connection of its own) keeps it there.
    const Outcome started = BackgroundThreads::start([self = shared_from_this(), statement = m_statement] {
        SQLCancel(static_cast<SQLHSTMT>(statement));
        QMutexLocker lock(&self->m_mutex);
        self->m_cancelling = false;
        self->m_idle.wakeAll();
    });
    if (!started) {
        m_cancelling = false; // the round sends another
        return;
    }
    while (m_cancelling && !m_cancelBound.hasExpired())
        m_idle.wait(&m_mutex, m_cancelBound);
}

bool OdbcStatementSlot::givenUp() const
{
    QMutexLocker lock(&m_mutex);
    return m_givenUp;
}
