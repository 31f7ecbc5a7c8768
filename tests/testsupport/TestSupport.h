#pragma once
#include "platform/DatabaseConnection.h"

#include <QList>
#include <functional>
#include <QString>

class QWidget;

// Shared by the test programs: where the test servers are, and a recorder
// that stands in for message boxes.
namespace TestSupport {

// "PostgreSQL" or "MySQL": the test server's connection target from the
// PALOMIR_PG_* / PALOMIR_MY_* variables (scripts/test-servers.sh env).
// database: empty for the test database named there.
ConnectionTarget serverTarget(const QString &databaseType, const QString &database = QString());
// True when the variables for that server are set.
bool serverConfigured(const QString &databaseType);
// Opens a connection to the test server as administrator of the test database.
// Fails the calling test (QVERIFY) when it cannot.
bool openServer(DatabaseConnection &conn, const QString &databaseType, const QString &database = QString());
// True in CI, where a missing server is a failure and never a skip.
bool inCi();

struct RecordedMessage {
    QString message;
    int icon;
    QString title;
    QWidget *parent;
};

// Replaces message boxes while it lives; every message is recorded and dismissed at once.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    QList<RecordedMessage> messages;
    void clear() { messages.clear(); }

private:
    std::function<void(const QString &, int, const QString &, QWidget *)> m_previous;
};

} // namespace TestSupport

// Skips (on a developer's machine) or fails (in CI) when the server's variables are missing.
#define REQUIRE_SERVER(type)                                                                        \
    do {                                                                                            \
        if (!TestSupport::serverConfigured(type)) {                                                 \
            if (TestSupport::inCi())                                                                \
                QFAIL(qPrintable(QStringLiteral("test server for %1 is not configured").arg(type))); \
            QSKIP("test server not configured (run scripts/test-servers.sh start)");               \
        }                                                                                           \
    } while (0)
