#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "platform/Outcome.h"

#include <QString>

#include <memory>

// Counting the rows a search would return, without running it.
namespace Estimate {

struct Count {
    // ResultNotConnected when the connection did not open,
    // ResultStatementFailed when the statement failed or gave no number (the
    // text is the driver's); ResultError for anything else.
    Outcome outcome;
    qint64 number = 0;
    QString numberText; // as the database wrote it
};

// Runs countSQL (the query builder's row-count statement, which holds only
// literals) on a connection of its own. Never throws. Run where the window's
// thread does not wait on it; stop, when given, is the connection's
// interrupter.
Count countRows(const ConnectionDetails &details, const QString &countSQL,
                const std::shared_ptr<ConnectionInterrupter> &stop = {});

// The estimate's message: "Your query will return approximately N records.",
// with a note of the row cap when the count is above it.
QString message(const Count &count, int queryLimit);

} // namespace Estimate
