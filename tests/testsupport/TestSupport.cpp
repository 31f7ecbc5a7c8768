#include "TestSupport.h"

#include "ui/Seams.h"

#include <QtTest>

namespace TestSupport {

namespace {
QString prefixFor(const QString &databaseType)
{
    return databaseType == QLatin1String("PostgreSQL") ? QStringLiteral("PALOMIR_PG_") : QStringLiteral("PALOMIR_MY_");
}
QString env(const QString &name)
{
    return qEnvironmentVariable(name.toLatin1().constData());
}
} // namespace

bool inCi()
{
    return !qEnvironmentVariableIsEmpty("CI");
}

bool execAll(DatabaseConnection &conn, const QStringList &statements)
{
    for (const QString &sql : statements)
        if (!conn.Execute(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(conn.ErrorString()));
            return false;
        }
    return true;
}

bool serverConfigured(const QString &databaseType)
{
    return !env(prefixFor(databaseType) + QStringLiteral("HOST")).isEmpty();
}

ConnectionTarget serverTarget(const QString &databaseType, const QString &database)
{
    const QString p = prefixFor(databaseType);
    ConnectionTarget t;
    t.kind = databaseKindOf(databaseType);
    t.host = env(p + QStringLiteral("HOST"));
    t.port = env(p + QStringLiteral("PORT"));
    t.userName = env(p + QStringLiteral("USER"));
    t.password = env(p + QStringLiteral("PASSWORD"));
    t.database = database.isEmpty() ? env(p + QStringLiteral("DATABASE")) : database;
    t.loginTimeoutSeconds = 10;
    return t;
}

bool openServer(DatabaseConnection &conn, const QString &databaseType, const QString &database)
{
    conn.setTarget(serverTarget(databaseType, database));
    if (!conn.Connect()) {
        qWarning("cannot connect to the %s test server: %s", qPrintable(databaseType), qPrintable(conn.ErrorString()));
        return false;
    }
    return true;
}

MessageRecorder::MessageRecorder() : m_previous(Seams::message)
{
    Seams::message = [this](const QString &message, int icon, const QString &title, QWidget *parent) {
        messages.append({message, icon, title, parent});
    };
}

MessageRecorder::~MessageRecorder()
{
    Seams::message = m_previous;
}

} // namespace TestSupport
