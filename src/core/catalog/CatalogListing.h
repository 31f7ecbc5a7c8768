#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "platform/Outcome.h"

#include <QString>
#include <QStringList>
#include <memory>

// The browse lists' contents, read from a server's catalog or from a SQLite
// file: databases, schemas, tables and views. Each listing opens its own
// connection and drops it at the end.
namespace Catalog {

struct Listing {
    // ResultOk when every name was read (none for a kind without this level);
    // ResultNotConnected when the connection did not open,
    // ResultStatementFailed when the statement was refused or the reading
    // failed (the text is the driver's); ResultError for anything else.
    Outcome outcome;
    // In the catalog's order; after a failure, the names read before it.
    QStringList names;
};

// Each listing reads its kind's statement (CatalogQueries); a kind without
// that level lists nothing. Run where the window's thread does not wait on
// them (see ConnectionWork); stop, when given, is the connection's
// interrupter: a Stop ends the connect or the statement, and the names
// read so far are answered with the failure it causes.

// A server's databases.
Listing listDatabases(const ConnectionDetails &details, const std::shared_ptr<ConnectionInterrupter> &stop = {});
// The schemas of the details' database.
Listing listSchemas(const ConnectionDetails &details, const std::shared_ptr<ConnectionInterrupter> &stop = {});
// The tables and views of the schema, of the details' database where the kind
// has no schemas, or of the file (its own internal tables left out).
Listing listTablesViews(const ConnectionDetails &details, const QString &schemaName,
                        const std::shared_ptr<ConnectionInterrupter> &stop = {});

} // namespace Catalog
