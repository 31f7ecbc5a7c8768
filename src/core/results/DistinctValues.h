#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "core/querybuilder/ColumnTypeTags.h"
#include "platform/Outcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The distinct non-empty values of one field as shown, for the Show Values picker.
namespace DistinctValues {

struct Request {
    ConnectionDetails details;
    QString schemaName;
    QString tableViewName;
    QString field;
    ColumnTypeTag typeTag = ColumnTypeTag::Null;
    bool unrounded = false; // a view's MySQL double(M,D) (CriteriaRowState::unrounded)
    QString whereClause; // narrows the values; only literals (the query builder's)
    int limit = 0;       // the row cap
};

// Hands the values over in runs, in the database's order, each value the
// database's text exactly and each text once (the row cap counts the
// database's distinct values, or a view's MySQL double(M,D)'s rows, so that fewer
// texts may come); the reading pauses for the event loop between runs.
using Take = std::function<void(const QStringList &values)>;

// ResultNotConnected when the connection did not open, ResultStatementFailed
// when the statement was refused or the reading failed (values handed over
// before stay; the text is the driver's), ResultError for anything else,
// take's throwing included: it never throws. Run where the window's thread
// does not wait on it; stop, when given, is the connection's interrupter.
Outcome list(const Request &request, const Take &take, const std::shared_ptr<ConnectionInterrupter> &stop = {});

} // namespace DistinctValues
