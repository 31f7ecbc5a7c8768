#pragma once
#include "ExportWriters.h"

class QAbstractItemModel;

namespace ExportWriters {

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

// A name as an XML element name: characters that may not stand in a name
// (by the name characters of XML 1.0 before its fifth edition, which strict
// readers still hold to; nothing beyond U+FFFF) become _xHHHH_ (their code
// point in upper-case hexadecimal, eight digits beyond U+FFFF), as SQL maps
// its identifiers to XML names; so do a colon, the underscore of a "_x"
// already in the name, and the first letter of a name that begins with
// "xml". An empty name becomes "_".
QString xmlName(const QString &name);

} // namespace ExportWriters

// One XML document: an element per row, named after the table, holding an
// element per cell, named after its heading; nested as nesting says.
class XmlWriter {
public:
    explicit XmlWriter(ExportWriters::XmlNesting nesting) : m_nesting(std::move(nesting)) {}
    Outcome write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield = {}) const;

private:
    ExportWriters::XmlNesting m_nesting;
};
