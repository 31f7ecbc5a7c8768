#pragma once
#include "app/App.h"
#include "ui/Controls.h"
#include "platform/DatabaseConnection.h"
#include "ui/Seams.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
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
// Runs fixture statements in order; false (with a warning naming the
// statement) at the first that fails.
bool execAll(DatabaseConnection &conn, const QStringList &statements);

// The control of window with that name; ends the test program when it is missing.
template <class T>
T *control(QWidget *window, const char *name)
{
    T *c = findControlAs<T>(window, QLatin1String(name));
    if (!c)
        qFatal("control %s is missing", name);
    return c;
}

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

// A test main for tests that need the application object: the per-user data
// folder points at a fresh temporary folder, and quitting is switched off so
// that closing the last window does not end the test run.
#define PALOMIR_APP_TEST_MAIN(TestClass)                                       \
    int main(int argc, char **argv)                                            \
    {                                                                          \
        QTemporaryDir dataHome;                                                \
        qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());                \
        App app(argc, argv);                                                   \
        app.Event_Open();                                                      \
        Seams::quit = [] {};                                                   \
        TestClass tc;                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                             \
        return QTest::qExec(&tc, argc, argv);                                  \
    }
