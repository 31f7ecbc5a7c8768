// SQL Server, through ODBC: rows read through Qt's driver, and a statement
// stopped with SQLCancel on its statement handle. Any kind whose client
// library cannot be reached is read the same way. The driver names no
// socket; the interrupter finds the one the connect made, for its last
// resort.
#include "platform/ConnectionInterrupter.h"
#include "platform/DatabaseClientKinds.h"
#include "platform/OdbcStatementSlot.h"

#include <QSqlDatabase>

namespace {

class OdbcCancel : public CancelRequest {
public:
    explicit OdbcCancel(std::shared_ptr<OdbcStatementSlot> slot) : m_slot(std::move(slot)) {}
    void send() override { m_slot->cancel(); }

private:
    std::shared_ptr<OdbcStatementSlot> m_slot;
};

class OdbcClient : public DatabaseClient {
public:
    void attach(const ConnectionTarget &, const QVariant &, const ConnectionInterrupter &) override {}
    void detach() override {}
    std::shared_ptr<CancelRequest> cancelRequest() override { return std::make_shared<OdbcCancel>(m_slot); }
    bool givenUp() const override { return m_slot->givenUp(); }

protected:
    // Read through Qt's driver, which tells the statement handle that a
    // cancel goes to.
    std::function<bool(void *)> statementHandleOf(const QSqlDatabase &db) override
    {
        if (db.driverName() != QLatin1String("QODBC"))
            return {};
        return [slot = m_slot](void *handle) {
            if (!handle)
                return slot->release();
            slot->set(handle);
            return true;
        };
    }

private:
    const std::shared_ptr<OdbcStatementSlot> m_slot = std::make_shared<OdbcStatementSlot>();
};

} // namespace

std::shared_ptr<DatabaseClient> makeOdbcClient()
{
    return std::make_shared<OdbcClient>();
}
