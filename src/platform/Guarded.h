#pragma once
#include "platform/Outcome.h"

#include <type_traits>

// Runs one operation whose caller must not see it throw: whatever it throws
// (running out of memory, say) becomes its failure, ResultError with
// failureText, never the caller's. Answer is an Outcome or a value that
// carries one in its member outcome. failureText should be a literal: a
// text that needs no memory.
template <class Answer, class Work>
Answer guarded(Work work, const QString &failureText) noexcept
{
    try {
        return work();
    } catch (...) {
    }
    const Outcome failed{ResultError, failureText};
    if constexpr (std::is_same_v<Answer, Outcome>) {
        return failed;
    } else {
        Answer answer;
        answer.outcome = failed;
        return answer;
    }
}
