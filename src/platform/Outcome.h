#pragma once
#include <QString>

#include <utility>

// The one code set of the program's operations. Each code means one thing:
enum ResultCode : int {
    ResultOk = 0,
    // A failure of no kind below: a file that could not be read or written,
    // running out of memory, an exception.
    ResultError = 1,
    // A database, or the settings file, did not open or connect (or could
    // not be made).
    ResultNotConnected = 2,
    // Something that had to exist did not (a window's control, the list).
    ResultNilObject = 3,
    // The user cancelled: nothing was done, and there is nothing to report.
    ResultCancelled = 4,
    // The database refused a statement, or it failed while its rows were read.
    ResultStatementFailed = 5,
    // The file asked for was not created: nothing was written.
    ResultNotCreated = 6,
};

// How an operation that can fail ended: its code and, for a failure, the
// text that explains it (the driver's or the file's own, shown unchanged).
// Every function of the core and the platform layer that can fail answers
// one, or a value that carries one in a member named outcome; an object
// that keeps its failure gives it through outcome(). An answer is never
// dropped unread: a caller that has no use for it says why.
struct [[nodiscard]] Outcome {
    ResultCode code = ResultOk;
    QString text;

    bool ok() const { return code == ResultOk; }
    // True when done, so that "if (!conn.Connect())" reads as a test.
    explicit operator bool() const { return ok(); }
    static Outcome done() { return {}; }
    static Outcome failed(ResultCode code, QString text) { return {code, std::move(text)}; }
};
