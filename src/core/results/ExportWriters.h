#pragma once
#include "platform/Outcome.h"

#include <QString>
#include <functional>

// The four export file formats, one class each (CommaSeparatedWriter,
// TabDelimitedWriter, HtmlWriter, XmlWriter), written from the results
// list's model in the order it shows its rows. Each creates the file at the
// path it is given, writes it line by line (never holding the whole text)
// and answers an Outcome. They know nothing of windows: the export dialog
// asks for the path and passes what it reads from the main window.
namespace ExportWriters {

// An export that made no file (it could not be made where the user asked,
// or there was no list to write) answers ResultNotCreated; one the user
// cancelled, ResultCancelled.

// A column's type name ("Text", "Numeric", ...) for its heading; "" when no
// displayed field has that name.
using ColumnTypeLookup = std::function<QString(const QString &heading)>;
// Called once per row, so that the caller can keep its windows alive.
using Yield = std::function<void()>;

} // namespace ExportWriters
