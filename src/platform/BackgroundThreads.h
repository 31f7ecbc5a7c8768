#pragma once
#include "platform/Outcome.h"

#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

class QThread;

// Threads the program starts and does not wait for where they start: cancel
// requests a server may never answer, and results workers let go after a
// Stop. Each ends by itself within a bounded time (login and request
// timeouts). The program waits for all of them once, before its application
// object goes and before any client library is shut down, so that no thread
// is inside a client library while it is taken down. That wait is made
// explicitly (see ProgramExit), never by the order in which exit routines
// happen to be registered.
class BackgroundThreads {
public:
    // Runs work on a thread of its own. Fails when no thread could be had
    // (work has not run).
    static Outcome start(std::function<void()> work);
    // Starts thread, which its caller owns and waits for. Fails when no
    // thread could be had: QThread only warns then, and never tells finished().
    static Outcome start(QThread &thread);
    // A thread its caller joins, running f(args...). Throws std::system_error
    // when no thread could be had, its text as start()'s failure.
    template <class F, class... Args>
    static std::thread helper(F &&f, Args &&...args)
    {
        try {
            refuseIfTestsSaySo();
            return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
        } catch (const std::system_error &e) {
            throw std::system_error(e.code(), NoThreadText);
        }
    }
    // Takes over a thread that still runs; it is destroyed once finished.
    static void adopt(std::unique_ptr<QThread> thread);
    // Threads started or adopted that have not ended yet.
    static int running();
    // Waits until every thread has ended, its system thread included (the
    // libraries' thread-exit routines run after it told its end), or the
    // deadline. True when none runs.
    static bool waitForAll(QDeadlineTimer deadline);

    // How long the exit waits for them. Each was started before the exit
    // began and ends within 10 s of its start: a login that the server never
    // answers by its timeout (10 s), a cancel request by its own bound (5 s).
    // Past this the process ends without its exit routines (see
    // ProgramExit), so that closing the last window ends it within 12 s.
    static constexpr int ExitWaitMilliseconds = 10000;

    // For tests only: asked before every start above; true refuses that
    // start as a process limit would (no thread, the system's own error).
    static inline bool (*refuseStartForTests)() = nullptr;

    // What a failure to start a thread says first; the system's reason follows.
    static constexpr char NoThreadText[] = "No thread could be started";

private:
    static void refuseIfTestsSaySo()
    {
        if (refuseStartForTests && refuseStartForTests())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

// Waits (bounded) for every background thread as it goes. Held where it
// goes before the application object's own teardown: a member of a class
// derived from the application class (the program's App), or an object
// declared after a plain application object. Should a thread still run when
// the wait is over, the process ends there with the exit code set, and no
// exit routine (Qt's post routines, atexit, static destructors) runs: they
// shut client libraries down that the thread may be inside.
class ProgramExit {
public:
    ProgramExit() = default;
    ~ProgramExit();
    ProgramExit(const ProgramExit &) = delete;
    ProgramExit &operator=(const ProgramExit &) = delete;

    // The code the process ends with if it ends here; the one main returns.
    void setExitCode(int code);

private:
    int m_exitCode = 0;
};
