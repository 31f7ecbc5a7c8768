#include "OdbcStatementSlot.h"

#include <QMutexLocker>

#include <sql.h>

void OdbcStatementSlot::set(void *statementHandle)
{
    QMutexLocker lock(&m_mutex);
    m_statement = statementHandle;
}

void OdbcStatementSlot::release()
{
    QMutexLocker lock(&m_mutex);
    m_statement = nullptr;
    while (m_cancelling > 0)
        m_idle.wait(&m_mutex);
}

void OdbcStatementSlot::cancel()
{
    void *statement = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_statement)
            return;
        statement = m_statement;
        ++m_cancelling;
    }
    SQLCancel(static_cast<SQLHSTMT>(statement));
    QMutexLocker lock(&m_mutex);
    --m_cancelling;
    m_idle.wakeAll();
}
