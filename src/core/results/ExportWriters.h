#pragma once
#include <QString>
#include <functional>

class QAbstractItemModel;

// The four export file formats, written from the results list's model in the
// order it shows its rows. Each writer creates the file at path, writes it
// line by line (never holding the whole text) and answers a result code.
// They know nothing of windows: the export dialog asks for the path and
// passes what it reads from the main window.
namespace ExportWriters {

// Result codes of an export.
inline constexpr int ExportOk = 0;
inline constexpr int ExportFailed = 1;       // writing failed
inline constexpr int ExportCancelled = 2;    // the user chose no file
inline constexpr int ExportNoPermission = 3; // the file could not be created, or there is no list

// A column's type name ("Text", "Numeric", ...) for its heading; "" when no
// displayed field has that name.
using ColumnTypeLookup = std::function<QString(const QString &heading)>;
// Called once per row, so that the caller can keep its windows alive.
using Yield = std::function<void()>;

// Comma-separated: cells of "Text" columns always quoted; any other cell or
// heading quoted only when it holds a comma, a double quote or a line break.
int writeCommaSeparated(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                        const ColumnTypeLookup &columnType, const Yield &yield = {});
// Tab-delimited: tabs removed from every cell and heading, line breaks
// turned into spaces, so that each row stays one line of fields.
int writeTabDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                      const Yield &yield = {});
// One HTML page holding a bordered table.
int writeHtml(const QString &path, const QAbstractItemModel *model, bool includeHeadings, const Yield &yield = {});

// Where the rows stand in the XML file: under an element named after the
// database while the database list is shown, and under one named after the
// schema while the schema list is shown.
struct XmlNesting {
    bool databaseListShown = false;
    bool schemaListShown = false;
    QString databaseName;
    QString schemaName;
    QString tableName;
};
// The element that holds the rows when no database element does, so that
// the file always has a single document element.
inline constexpr const char *kXmlRootWithoutDatabase = "results";
int writeXml(const QString &path, const QAbstractItemModel *model, const XmlNesting &nesting,
             const Yield &yield = {});

// A name as an XML element name: characters that may not stand in a name
// (by the name characters of XML 1.0 before its fifth edition, which strict
// readers still hold to; nothing beyond U+FFFF) become _xHHHH_ (their code
// point in upper-case hexadecimal, eight digits beyond U+FFFF), as SQL maps
// its identifiers to XML names; so do a colon, the underscore of a "_x"
// already in the name, and the first letter of a name that begins with
// "xml". An empty name becomes "_".
QString xmlName(const QString &name);

} // namespace ExportWriters
