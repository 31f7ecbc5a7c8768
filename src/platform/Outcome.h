#pragma once
#include <QString>

#include <utility>

// The one code set of the program's operations: 0 done, 1 an error, 2 the
// database (or settings file) did not open or connect, 3 something that had
// to exist did not.
enum ResultCode : int {
    ResultOk = 0,
    ResultError = 1,
    ResultNotConnected = 2,
    ResultNilObject = 3,
};

// How an operation that can fail ended: its code and, for a failure, the
// text that explains it (the driver's or the file's own, shown unchanged).
// Every function of the core and the platform layer that can fail answers
// one, or a value that carries one in a member named outcome; an object
// that keeps its failure gives it through outcome().
struct Outcome {
    ResultCode code = ResultOk;
    QString text;

    bool ok() const { return code == ResultOk; }
    // True when done, so that "if (!conn.Connect())" reads as a test.
    explicit operator bool() const { return ok(); }
    static Outcome done() { return {}; }
    static Outcome failed(ResultCode code, QString text) { return {code, std::move(text)}; }
};
