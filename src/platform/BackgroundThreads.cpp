#include "BackgroundThreads.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether the system thread tid of this process is still there. A thread
// that has told its end still runs the libraries' own thread-exit routines
// (the encryption library under the client libraries frees its per-thread
// state there) until its system thread goes.
bool taskExists(pid_t tid)
{
    return ::syscall(SYS_tgkill, ::getpid(), tid, 0) == 0 || errno != ESRCH;
}

struct Registry {
    QMutex mutex;
    QWaitCondition changed;
    int detached = 0; // std::threads still running
    std::vector<std::unique_ptr<QThread>> adopted;
    // The system threads of every thread started here, until seen gone.
    std::vector<pid_t> tasks;

    void recordCurrentTask()
    {
        std::erase_if(tasks, [](pid_t tid) { return !taskExists(tid); });
        tasks.push_back(::gettid());
    }

    using Ended = std::vector<std::unique_ptr<QThread>>;

    // Takes out the threads that have ended, for the caller to destroy once
    // it has let the lock go. isFinished() is already true while a thread
    // still runs the slots on its finished signal (the registry's own takes
    // this lock), and destroying it then waits for them; wait(0) answers
    // true only once it has ended.
    Ended takeEnded()
    {
        Ended ended;
        for (auto it = adopted.begin(); it != adopted.end();) {
            QThread *t = it->get();
            if (t != QThread::currentThread() && t->wait(QDeadlineTimer(0))) {
                ended.push_back(std::move(*it));
                it = adopted.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }
};

Outcome noThread(const std::error_code &why)
{
    return Outcome::failed(ResultError, QStringLiteral("%1: %2").arg(QLatin1String(BackgroundThreads::NoThreadText),
                                                                      QString::fromStdString(why.message())));
}

Registry &registry()
{
    // Never destroyed: a thread still running at exit must find it.
    static auto *r = new Registry;
    return *r;
}

} // namespace

Outcome BackgroundThreads::start(std::function<void()> work)
{
    Registry &r = registry();
    {
        QMutexLocker lock(&r.mutex);
        ++r.detached;
    }
    try {
        refuseIfTestsSaySo();
        std::thread([work = std::move(work)]() mutable {
            Registry &r = registry();
            {
                QMutexLocker lock(&r.mutex);
                r.recordCurrentTask();
            }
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
        return Outcome::done();
    } catch (const std::system_error &e) {
        QMutexLocker lock(&r.mutex);
        --r.detached;
        r.changed.wakeAll();
        return noThread(e.code());
    }
}

Outcome BackgroundThreads::start(QThread &thread)
{
    try {
        refuseIfTestsSaySo();
    } catch (const std::system_error &e) {
        return noThread(e.code());
    }
    // Told on the new thread, before it runs anything.
    QObject::connect(&thread, &QThread::started, &thread, [] {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.recordCurrentTask();
    }, Qt::DirectConnection);
    thread.start();
    // A thread that could not be created is neither running nor finished
    // (one that ran already is finished).
    if (thread.isRunning() || thread.isFinished())
        return Outcome::done();
    return noThread(std::error_code(EAGAIN, std::generic_category()));
}

void BackgroundThreads::adopt(std::unique_ptr<QThread> thread)
{
    if (!thread)
        return;
    Registry &r = registry();
    // Wakes a waiter when it ends.
    QObject::connect(thread.get(), &QThread::finished, thread.get(), [] {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.changed.wakeAll();
    }, Qt::DirectConnection);
    Registry::Ended ended; // declared before the lock: destroyed after it is let go
    QMutexLocker lock(&r.mutex);
    ended = r.takeEnded();
    r.adopted.push_back(std::move(thread));
}

int BackgroundThreads::running()
{
    Registry &r = registry();
    Registry::Ended ended;
    QMutexLocker lock(&r.mutex);
    ended = r.takeEnded();
    return r.detached + int(r.adopted.size());
}

bool BackgroundThreads::waitForAll(QDeadlineTimer deadline)
{
    Registry &r = registry();
    for (;;) {
        Registry::Ended ended;
        QMutexLocker lock(&r.mutex);
        ended = r.takeEnded();
        if (r.detached == 0 && r.adopted.empty()) {
            std::erase_if(r.tasks, [](pid_t tid) { return !taskExists(tid); });
            if (r.tasks.empty())
                return true;
        }
        if (!ended.empty())
            continue; // destroyed before the next look
        if (deadline.hasExpired()) {
            // Still running past the deadline: never destroyed while it runs.
            for (std::unique_ptr<QThread> &t : r.adopted)
                (void)t.release();
            r.adopted.clear();
            return false;
        }
        // Short waits: a thread counts as ended only after its finished
        // signal, and nothing tells when its system thread has gone.
        const qint64 slice = r.detached == 0 && r.adopted.empty() ? 2 : 50;
        const qint64 left = deadline.isForever() ? slice : std::min<qint64>(deadline.remainingTime(), slice);
        r.changed.wait(&r.mutex, QDeadlineTimer(left));
    }
}

void ProgramExit::setExitCode(int code)
{
    m_exitCode = code;
}

ProgramExit::~ProgramExit()
{
    if (BackgroundThreads::waitForAll(QDeadlineTimer(BackgroundThreads::ExitWaitMilliseconds)))
        return;
    // A thread still inside a client library would be there while the exit
    // routines shut that library down. Nothing is left to save (the
    // settings file is written whole at each change), so the process ends
    // here, without them.
    qWarning("Background threads still run as the program ends; it ends without its exit routines.");
    std::fflush(nullptr);
    std::_Exit(m_exitCode);
}
