#pragma once
#include <QString>

// The result of an operation that may fail, as the program's helpers answer
// it: 0 done, 1 an error, 2 the database (or settings file) did not open or
// connect, 3 something that had to exist did not.
enum ResultCode : int {
    ResultOk = 0,
    ResultError = 1,
    ResultNotConnected = 2,
    ResultNilObject = 3,
};

// A result code with the text that explains a failure (the driver's own
// text, shown unchanged), travelling together inside the core.
struct Outcome {
    ResultCode code = ResultOk;
    QString text;

    bool ok() const { return code == ResultOk; }
    static Outcome done() { return {}; }
    static Outcome failed(ResultCode code, QString text) { return {code, std::move(text)}; }
};
