#pragma once
#include "platform/Outcome.h"

// The failure that the exception being handled stands for (call it in a
// catch block): ResultError with "Out of memory." for std::bad_alloc, the
// text of any other standard exception, else fallback. Never throws: should
// making the text run out of memory in turn, the answer is fallback, which
// therefore must need no memory to copy (a QStringLiteral).
Outcome caughtFailure(const QString &fallback) noexcept;
