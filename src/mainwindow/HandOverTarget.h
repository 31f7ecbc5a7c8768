#pragma once
#include "core/connections/ConnectionRecipe.h"
#include "platform/DatabaseKind.h"

#include <QString>

class QWidget;

// The window a proven connection is handed to, as the connect dialog's
// hand-over writes into it: the connection it holds, the schema choice a new
// connection drops, its first listing, and the window itself, in which the
// hand-over finds the caption and the browse lists by name.
class HandOverTarget {
public:
    // The one target: the main window, made (and so shown) on first use.
    static HandOverTarget *instance();

    // The content area's smallest height. The browse lists fill it from the
    // top: the table list reaches down to it from where the hand-over puts it.
    static constexpr int MinimumHeight = 600;
    // The browse lists stand at the window's left edge, one below the other
    // this far apart.
    static constexpr int BrowseListSpacing = 100;
    // The table list's top: one list's height below each catalogue level the
    // kind shows above it.
    static int tableListTop(DatabaseKind kind);

    virtual QWidget *handOverWindow() = 0;
    // The connection held, its database the chosen one.
    virtual ConnectionDetails connectionDetails() const = 0;
    // The connection as a whole; the database stays the browse lists' choice.
    virtual void setConnection(const ConnectionDetails &connection) = 0;
    virtual void setSchemaName(const QString &schemaName) = 0;
    // The first listing: the server's databases, or the file's tables and views.
    virtual void PopulateDatabases(const ConnectionDetails &details) = 0;
    virtual void PopulateListTablesViews(const ConnectionDetails &details, const QString &schemaName) = 0;

protected:
    ~HandOverTarget() = default;
};
