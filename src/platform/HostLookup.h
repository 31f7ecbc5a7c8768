#pragma once
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>

// Looks up a server's host name within a time limit. The client libraries'
// login timeouts cover the connection, not the lookup in front of it: a name
// server that never answers held their connects for tens of seconds. So the
// connection layer looks the name up itself and hands the library the
// addresses.
//
// The lookup runs on a thread of its own, and the caller stops waiting for
// it at the deadline. That thread then ends when the system's resolver gives
// up. It holds nothing of the program's and is inside the C library's
// resolver only, which no exit routine takes down, so the exit does not wait
// for it (a thread inside a client library is another matter: see
// BackgroundThreads). A name being looked up is looked up once: callers that
// ask for it meanwhile wait for the same lookup.
class HostLookup {
public:
    enum class Answer {
        Found,    // addresses holds them, in the system's order of preference
        Failed,   // answered at once with a failure (no such name, say): the
                  // library's own lookup is as quick, and says so in its own words
        TimedOut, // no answer by the deadline, or a name server that gave up
                  // only after a while (the library's own lookup would wait
                  // as long again)
        NotFound, // answered with a failure only after a while (a slow name
                  // server that says there is no such name): the library's
                  // own lookup would wait as long again to hear it
        Stopped,  // stopped() answered true first
    };
    struct Result {
        Answer answer = Answer::Failed;
        QStringList addresses; // numeric, each once
        QString reason{};      // NotFound: the system's words for the failure
    };

    // True when host is a numeric IPv4 or IPv6 address: nothing to look up.
    static bool isAddress(const QString &host);
    // The TCP addresses of host, as the client libraries would look them
    // up. stopped, when given, is asked every PollMilliseconds while the
    // lookup runs.
    static Result resolve(const QString &host, QDeadlineTimer deadline, const std::function<bool()> &stopped = {});

    static constexpr int PollMilliseconds = 50;
    // A name server's "try again" that comes sooner than this is an answer
    // (it refused, or has no one to ask); later, it is a name server that
    // waited for another and gave up.
    static constexpr int QuickFailureMilliseconds = 1000;
    // The lookup threads' name, as debuggers and the system show it.
    static constexpr char ThreadName[] = "palomir lookup";
};
