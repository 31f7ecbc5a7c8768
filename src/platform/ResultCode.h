#pragma once

// The result of an operation that may fail, as the program's helpers answer
// it: 0 done, 1 an error, 2 the database (or settings file) did not open or
// connect, 3 something that had to exist did not.
enum ResultCode : int {
    ResultOk = 0,
    ResultError = 1,
    ResultNotConnected = 2,
    ResultNilObject = 3,
};
