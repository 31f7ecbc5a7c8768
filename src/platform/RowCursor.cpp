#include "RowCursor.h"

#include <cerrno>
#include <poll.h>

namespace {

class FailedCursor final : public RowCursor {
public:
    explicit FailedCursor(Outcome outcome) { m_outcome = std::move(outcome); }
    bool next(RowSink &) override { return false; }
};

} // namespace

std::unique_ptr<RowCursor> RowCursor::failed(Outcome outcome)
{
    return std::make_unique<FailedCursor>(std::move(outcome));
}

bool RowCursor::waitForServer(int socket, short events)
{
    pollfd p{socket, events, 0};
    // Something to read already: the rows so far stay where they are, and
    // are handed on by their number or age as usual.
    int ready = ::poll(&p, 1, 0);
    while (ready == 0 || (ready < 0 && errno == EINTR)) {
        const int wait = m_whileWaiting ? m_whileWaiting() : -1;
        if (m_whileWaiting && wait < 0)
            return false;
        ready = ::poll(&p, 1, wait);
    }
    return true; // ready, or an error the next read reports
}
