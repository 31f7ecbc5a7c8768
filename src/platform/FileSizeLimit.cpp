/*
 * Gives SIGXFSZ an empty handler at most once per process, so oversized writes fail with an error.
 */
#include "FileSizeLimit.h"

#include <csignal>
#include <mutex>

namespace {

extern "C" void ignoreFileSizeSignal(int)
{
}

} // namespace

void failWritesPastFileSizeLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Any handler or ignore already set is kept, and a failed query installs nothing.
        if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return;
        struct sigaction handled {};
        handled.sa_handler = &ignoreFileSizeSignal;
        sigemptyset(&handled.sa_mask);
        // SA_RESTART resumes calls the signal interrupts.
        handled.sa_flags = SA_RESTART;
        ::sigaction(SIGXFSZ, &handled, nullptr);
    });
}
