#include "BackgroundThreads.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Registry {
    QMutex mutex;
    QWaitCondition changed;
    int detached = 0; // std::threads still running
    std::vector<std::unique_ptr<QThread>> adopted;

    void dropFinished()
    {
        std::erase_if(adopted, [](const std::unique_ptr<QThread> &t) { return t->isFinished(); });
    }
};

Registry &registry()
{
    // Never destroyed: a thread still running at exit must find it.
    static auto *r = new Registry;
    return *r;
}

} // namespace

bool BackgroundThreads::start(std::function<void()> work)
{
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        ++r.detached;
    }
    try {
        std::thread([work = std::move(work)]() mutable {
            Registry &r = registry();
            try {
                work();
            } catch (...) {
                // A background request that fails is a request not made.
            }
            // What the work holds (a client library's cancel object, say)
            // goes before the thread counts as ended.
            work = nullptr;
            QMutexLocker lock(&r.mutex);
            --r.detached;
            r.changed.wakeAll();
        }).detach();
        return true;
    } catch (const std::system_error &) {
        QMutexLocker lock(&r.mutex);
        --r.detached;
        r.changed.wakeAll();
        return false;
    }
}

void BackgroundThreads::adopt(std::unique_ptr<QThread> thread)
{
    if (!thread)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.dropFinished();
    QThread *t = thread.get();
    r.adopted.push_back(std::move(thread));
    // Wakes a waiter when it ends.
    QObject::connect(t, &QThread::finished, t, [] {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.changed.wakeAll();
    }, Qt::DirectConnection);
}

int BackgroundThreads::running()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.dropFinished();
    return r.detached + int(r.adopted.size());
}

bool BackgroundThreads::waitForAll(QDeadlineTimer deadline)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (;;) {
        r.dropFinished();
        if (r.detached == 0 && r.adopted.empty())
            return true;
        if (deadline.hasExpired())
            break;
        // Short waits: a QThread's finished flag is set after its signal.
        const qint64 left = deadline.isForever() ? 50 : std::min<qint64>(deadline.remainingTime(), 50);
        r.changed.wait(&r.mutex, QDeadlineTimer(left));
    }
    // Still running past the deadline: never destroyed while it runs.
    for (std::unique_ptr<QThread> &t : r.adopted)
        (void)t.release();
    r.adopted.clear();
    return false;
}

ProgramExit::~ProgramExit()
{
    if (!BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)))
        qWarning("Background threads still run as the program ends.");
}
