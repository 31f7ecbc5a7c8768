#include "DatabaseClient.h"

#include "platform/DatabaseClientKinds.h"

std::shared_ptr<DatabaseClient> DatabaseClient::create(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::Sqlite:
        return makeSqliteClient();
    case DatabaseKind::PostgreSql:
        return makePostgresClient();
    case DatabaseKind::MySql:
        return makeMariaDbClient();
    case DatabaseKind::SqlServer:
    case DatabaseKind::Unknown:
        break;
    }
    // Reads through Qt's driver, as any kind can.
    return makeOdbcClient();
}
