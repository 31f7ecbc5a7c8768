#pragma once
#include "app/App.h"
#include "ui/Controls.h"
#include "testsupport/CoreTestSupport.h"
#include "ui/Seams.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <QString>

class QWidget;

// What the window test programs share besides the core part: controls by
// name, a recorder that stands in for message boxes, and a test main with
// the application object.
namespace TestSupport {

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

// Runs the event loop until no wait under the status window runs: a wait
// starts its work and returns, and its answer is shown once it has ended.
// False when one still runs after ms.
bool waitsEnd(int ms = 30000);

// True when message is a failure worded as the window's sentence, then, on
// the lines below it, a cause that holds cause.
bool sentenceThenCause(const QString &message, const QString &sentence, const QString &cause);

} // namespace TestSupport

// The body of a test main for tests that need the application object: the
// per-user data folder points at a fresh temporary folder, and quitting is
// switched off so that closing the last window does not end the test run.
// The failures are the exit code also when the program ends without its exit
// routines (a failed test's thread still running), which exit with 0.
#define PALOMIR_APP_TEST_RUN(TestClass)                                        \
    QTemporaryDir dataHome;                                                    \
    qputenv("PALOMIR_DATA_HOME", dataHome.path().toUtf8());                    \
    App app(argc, argv);                                                       \
    app.Event_Open();                                                          \
    Seams::quit = [] {};                                                       \
    TestClass tc;                                                              \
    QTEST_SET_MAIN_SOURCE_PATH                                                 \
    const int failures = QTest::qExec(&tc, argc, argv);                        \
    app.setExitCode(failures);                                                 \
    return failures;

#define PALOMIR_APP_TEST_MAIN(TestClass)                                       \
    int main(int argc, char **argv)                                            \
    {                                                                          \
        PALOMIR_APP_TEST_RUN(TestClass)                                        \
    }
