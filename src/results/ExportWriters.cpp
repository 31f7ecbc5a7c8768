/*
 * Writes the rows of an item model, as its display role shows them, to a file as comma-separated
 * or tab-delimited text, HTML or XML. Each writer opens a LineFile, which streams UTF-8 lines into
 * a QSaveFile and commits it only at the end. Headings and cells are read through a ModelReader,
 * which holds the model by QPointer so that a model destroyed mid-export reads as empty. After
 * each row, endRow runs the caller's yield and ends the export when the stream has failed or the
 * model is gone. The two delimited formats share writeDelimited and differ only in the field
 * appender they pass; xmlName makes legal element names for the XML writer.
 */
#include "ExportWriters.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>
#include <vector>

namespace ExportWriters {

namespace {

// The file being written, one line at a time through a buffered UTF-8
// stream. It is written beside the destination and put in its place only
// when complete, so a failed export never leaves a half file where an
// earlier one stood.
class LineFile {
public:
    explicit LineFile(const QString &path)
        : m_file(path)
    {
        // A file the user may replace in a folder where no new file can be
        // made is written in place.
        m_file.setDirectWriteFallback(true);
    }

    bool open()
    {
        // When the open fails, no stream is attached, and each writer reports this as
        // ExportNoPermission.
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        m_out.setDevice(&m_file);
        m_out.setEncoding(QStringConverter::Utf8);
        return true;
    }
    // Buffered, so a write error shows only through ok(), which endRow checks after each row, and
    // through finish.
    void writeLine(const QString &line) { m_out << line << '\n'; }
    bool ok() const { return m_out.status() == QTextStream::Ok && m_file.error() == QFileDevice::NoError; }
    int finish()
    {
        // Flushing first pushes the last buffered lines out, and surfaces their errors, before
        // commit puts the file in place. An uncommitted QSaveFile discards its temporary file.
        m_out.flush();
        if (!ok())
            return ExportFailed;
        return m_file.commit() ? ExportOk : ExportFailed;
    }

private:
    QSaveFile m_file;
    QTextStream m_out;
};

// Reads the model as the list shows it; the counts are read again before
// every pass, since a search may still be adding rows.
class ModelReader {
public:
    explicit ModelReader(const QAbstractItemModel *model)
        : m_model(model)
    {
    }
    // False once the model is destroyed; rows() and columns() then give 0, so the loops end.
    bool alive() const { return !m_model.isNull(); }
    int rows() const { return m_model ? m_model->rowCount() : 0; }
    int columns() const { return m_model ? m_model->columnCount() : 0; }
    QString heading(int column) const
    {
        return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }
    QString cell(int row, int column) const
    {
        return m_model ? m_model->index(row, column).data(Qt::DisplayRole).toString() : QString();
    }

private:
    QPointer<const QAbstractItemModel> m_model;
};

// Ends each row: lets the caller breathe, then says whether to go on.
bool endRow(const LineFile &file, const ModelReader &reader, const Yield &yield)
{
    // Runs before the checks, so a model deleted or a write failed during the yield is caught at
    // once.
    if (yield)
        yield();
    return file.ok() && reader.alive();
}

bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// --- comma-separated and tab-delimited ---

bool needsCsvQuotes(QStringView text)
{
    // Only a comma, a double quote, CR or LF forces quotes; leading spaces and tabs are written
    // bare.
    for (QChar c : text)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || isLineBreak(c))
            return true;
    return false;
}

void appendCsvQuoted(QString &line, QStringView text)
{
    line += QLatin1Char('"');
    for (QChar c : text) {
        // Each quote is doubled inside the quotes: a"b is written "a""b".
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

void appendCsvField(QString &line, QStringView text, bool alwaysQuote)
{
    // alwaysQuote puts even an empty field in quotes, as "".
    if (alwaysQuote || needsCsvQuotes(text))
        appendCsvQuoted(line, text);
    else
        line += text;
}

// Tabs go (the text closes up); a line break, CR LF counted as one, becomes a space.
void appendTabField(QString &line, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\t'))
            continue;
        if (isLineBreak(c)) {
            // a\r\nb gives "a b", while a\n\rb gives "a  b", since LF followed by CR is two
            // breaks.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            line += QLatin1Char(' ');
            continue;
        }
        line += c;
    }
}

using FieldAppender = std::function<void(QString &line, int column, QStringView text, bool heading)>;

// The heading line, when asked for, and then each row go out as one line of fields joined by the
// delimiter. appendField is told the column, and whether the text is a heading, so that it can
// format each field on its own.
int writeDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings, QChar delimiter,
                   const FieldAppender &appendField, const Yield &yield)
{
    // A null model ends the export before any file is created.
    if (!model)
        return ExportNoPermission;
    ModelReader reader(model);
    LineFile file(path);
    if (!file.open())
        return ExportNoPermission;

    QString line;
    if (includeHeadings) {
        line.clear();
        for (int c = 0; c < reader.columns(); ++c) {
            if (c > 0)
                line += delimiter;
            appendField(line, c, reader.heading(c), true);
        }
        file.writeLine(line);
        // The heading line counts as a row: it yields and is checked like one.
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }
    // rows() is asked again on each pass, so rows a running search adds during a yield are written
    // too.
    for (int r = 0; r < reader.rows(); ++r) {
        line.clear();
        for (int c = 0; c < reader.columns(); ++c) {
            if (c > 0)
                line += delimiter;
            appendField(line, c, reader.cell(r, c), false);
        }
        file.writeLine(line);
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }
    return file.finish();
}

// --- HTML ---

void appendHtmlEscaped(QString &line, QStringView text)
{
    // Only these five characters are replaced; line breaks and all other text are written as they
    // are.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': line += QLatin1String("&amp;"); break;
        case '<': line += QLatin1String("&lt;"); break;
        case '>': line += QLatin1String("&gt;"); break;
        case '"': line += QLatin1String("&quot;"); break;
        case '\'': line += QLatin1String("&#39;"); break;
        default: line += c;
        }
    }
}

// --- XML ---

bool isXmlChar(char32_t c)
{
    // The characters XML 1.0 allows in a document: tab, LF, CR and all of Unicode except other
    // controls, surrogates, U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStartChar(char32_t c)
{
    // XML's NameStartChar ranges without the colon; xmlName escapes the colon separately.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6)
           || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
           || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
           || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
           || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    // Beyond the start characters, a name may go on with a hyphen, a dot, digits, the middle dot
    // and combining marks.
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The text's code points; a lone surrogate comes out as itself (and is then
// no XML character).
template <class F>
void forEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair reaches f as one code point, with the index of its first unit and a length
        // of 2.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), i, 2);
            ++i;
        } else {
            f(char32_t(c.unicode()), i, 1);
        }
    }
}

void appendCodePoint(QString &out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

void appendXmlText(QString &line, QStringView text)
{
    forEachCodePoint(text, [&line](char32_t c, qsizetype, int) {
        // Quotes need no reference inside element text, so they pass unchanged.
        switch (c) {
        case '&': line += QLatin1String("&amp;"); return;
        case '<': line += QLatin1String("&lt;"); return;
        case '>': line += QLatin1String("&gt;"); return;
        // A reader would turn a bare CR into LF.
        case '\r': line += QLatin1String("&#13;"); return;
        default: break;
        }
        // Characters XML cannot carry at all, not even as references.
        appendCodePoint(line, isXmlChar(c) ? c : char32_t(0xFFFD));
    });
}

// A comment may not hold "--" nor end with "-".
QString xmlCommentText(const QString &text)
{
    QString out;
    forEachCodePoint(text, [&out](char32_t c, qsizetype, int) {
        // A hyphen after a hyphen gets a space first: "---" becomes "- - -", and a trailing hyphen
        // is spaced by the check below.
        if (c == '-' && out.endsWith(QLatin1Char('-')))
            out += QLatin1Char(' ');
        appendCodePoint(out, isXmlChar(c) ? c : char32_t(0xFFFD));
    });
    if (out.endsWith(QLatin1Char('-')))
        out += QLatin1Char(' ');
    return out;
}

QString hexEscape(char32_t c)
{
    // Four hex digits inside the Basic Multilingual Plane, six beyond it: ':' gives _x003A_,
    // U+1F600 gives _x01F600_.
    const QString hex = QString::number(uint(c), 16).toUpper().rightJustified(c > 0xFFFF ? 6 : 4, QLatin1Char('0'));
    return QLatin1String("_x") + hex + QLatin1Char('_');
}

} // namespace

// Each character a name may not hold becomes _xHHHH_: "Order Date" gives Order_x0020_Date, "1st"
// gives _x0031_st, and an empty name gives "_".
QString xmlName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("_");
    // Names that begin with xml in any case are reserved, so their first character is escaped:
    // xmlData gives _x0078_mlData.
    const bool reservedStart = name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
    QString out;
    forEachCodePoint(name, [&](char32_t c, qsizetype at, int) {
        const bool first = at == 0;
        // An underscore before a lowercase x is escaped, so that text already shaped like an
        // escape stays apart from one: _x1 gives _x005F_x1.
        const bool escape = (first && reservedStart) || c == ':'
                            || (c == '_' && at + 1 < name.size() && name[at + 1] == QLatin1Char('x'))
                            || !(first ? isNameStartChar(c) : isNameChar(c));
        if (escape)
            out += hexEscape(c);
        else
            appendCodePoint(out, c);
    });
    return out;
}

int writeCommaSeparated(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                        const ColumnTypeLookup &columnType, const Yield &yield)
{
    // Looked up once per column: neither the headings nor the displayed
    // fields change while an export runs.
    std::vector<int> quoted; // per column: -1 unknown, 0 bare, 1 always quoted
    // Headings are quoted only where needsCsvQuotes asks. Cells of a column whose type columnType
    // names as Text are always quoted, and all other cells are quoted only where needed.
    const FieldAppender field = [&](QString &line, int column, QStringView text, bool heading) {
        if (heading) {
            appendCsvField(line, text, false);
            return;
        }
        // Columns are met in order, so the cache grows as they first appear, marked -1 until
        // looked up.
        if (size_t(column) >= quoted.size())
            quoted.resize(size_t(column) + 1, -1);
        int &q = quoted[size_t(column)];
        if (q < 0) {
            // With no lookup function the type is empty, so the column is quoted only where
            // needed.
            const QString type = columnType ? columnType(model->headerData(column, Qt::Horizontal).toString())
                                            : QString();
            q = type == QLatin1String("Text") ? 1 : 0;
        }
        appendCsvField(line, text, q == 1);
    };
    return writeDelimited(path, model, includeHeadings, QLatin1Char(','), field, yield);
}

int writeTabDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                      const Yield &yield)
{
    // Headings and cells are treated alike; a tab inside a field could only be taken as a
    // delimiter.
    const FieldAppender field = [](QString &line, int, QStringView text, bool) { appendTabField(line, text); };
    return writeDelimited(path, model, includeHeadings, QLatin1Char('\t'), field, yield);
}

// Writes one table, with one line per tag and cell. The optional heading row is bold on a grey
// background, and every cell is HTML-escaped.
int writeHtml(const QString &path, const QAbstractItemModel *model, bool includeHeadings, const Yield &yield)
{
    if (!model)
        return ExportNoPermission;
    ModelReader reader(model);
    LineFile file(path);
    if (!file.open())
        return ExportNoPermission;

    file.writeLine(QStringLiteral("<html>"));
    // The cells are UTF-8; without saying so a browser may read them as another charset.
    file.writeLine(QStringLiteral("\t<head><meta charset=utf-8><title>Search Results</title></head>"));
    file.writeLine(QStringLiteral("\t<body>"));
    file.writeLine(QStringLiteral("\t\t<table border=1>"));
    QString line;
    if (includeHeadings) {
        // Every heading cell is written on its own line, as every data cell is below.
        file.writeLine(QStringLiteral("\t\t\t<tr bgcolor=#eeeeee valign=top>"));
        for (int c = 0; c < reader.columns(); ++c) {
            line = QStringLiteral("\t\t\t\t<td><b>");
            appendHtmlEscaped(line, reader.heading(c));
            line += QLatin1String("</b></td>");
            file.writeLine(line);
        }
        file.writeLine(QStringLiteral("\t\t\t</tr>"));
        // The heading row counts as a row for the yield and the checks.
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }
    for (int r = 0; r < reader.rows(); ++r) {
        file.writeLine(QStringLiteral("\t\t\t<tr valign=top>"));
        for (int c = 0; c < reader.columns(); ++c) {
            line = QStringLiteral("\t\t\t\t<td>");
            appendHtmlEscaped(line, reader.cell(r, c));
            line += QLatin1String("</td>");
            file.writeLine(line);
        }
        file.writeLine(QStringLiteral("\t\t\t</tr>"));
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }
    file.writeLine(QStringLiteral("\t\t</table>"));
    file.writeLine(QStringLiteral("\t</body>"));
    file.writeLine(QStringLiteral("</html>"));
    return file.finish();
}

// Nests each row as an element named after the table, holding one element per column named after
// its heading. The row elements sit inside a schema element when the schema is shown, and inside a
// root element named after the database when the database is shown.
int writeXml(const QString &path, const QAbstractItemModel *model, const XmlNesting &nesting, const Yield &yield)
{
    if (!model)
        return ExportNoPermission;
    ModelReader reader(model);
    LineFile file(path);
    if (!file.open())
        return ExportNoPermission;

    const QString tab = QStringLiteral("\t");
    // With database and schema shown, tables sit at two tabs and fields at three; with only the
    // database, at one and two; with no database, tables sit at the margin and fields at one tab.
    const QString tableIndent = !nesting.databaseListShown ? QString()
                                : nesting.schemaListShown  ? QStringLiteral("\t\t")
                                                           : tab;
    const QString fieldIndent = tableIndent + tab;
    // Without a database the root takes a fixed name, so the document still has exactly one root
    // element.
    const QString rootName = nesting.databaseListShown ? xmlName(nesting.databaseName)
                                                       : QString::fromLatin1(kXmlRootWithoutDatabase);
    const QString schemaName = xmlName(nesting.schemaName);
    const QString tableName = xmlName(nesting.tableName);

    file.writeLine(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    if (nesting.databaseListShown)
        file.writeLine(QStringLiteral("<!--Database: ") + xmlCommentText(nesting.databaseName) + QStringLiteral("-->"));
    file.writeLine(QLatin1Char('<') + rootName + QLatin1Char('>'));
    if (nesting.schemaListShown) {
        file.writeLine(tab + QStringLiteral("<!--Schema: ") + xmlCommentText(nesting.schemaName) + QStringLiteral("-->"));
        file.writeLine(tab + QLatin1Char('<') + schemaName + QLatin1Char('>'));
    }

    // Element names per column, made once: the headings do not change during an export.
    std::vector<QString> fieldNames;
    QString line;
    for (int r = 0; r < reader.rows(); ++r) {
        // Written only before the first row, so an export with no rows has no table comment and no
        // table element.
        if (r == 0)
            file.writeLine(tableIndent + QStringLiteral("<!--Table: ") + xmlCommentText(nesting.tableName)
                           + QStringLiteral("-->"));
        file.writeLine(tableIndent + QLatin1Char('<') + tableName + QLatin1Char('>'));
        for (int c = 0; c < reader.columns(); ++c) {
            // Element names are made once per column index; later rows reuse them.
            if (size_t(c) >= fieldNames.size())
                fieldNames.push_back(xmlName(reader.heading(c)));
            const QString &name = fieldNames[size_t(c)];
            line = fieldIndent;
            line += QLatin1Char('<');
            line += name;
            line += QLatin1Char('>');
            appendXmlText(line, reader.cell(r, c));
            line += QLatin1String("</");
            line += name;
            line += QLatin1Char('>');
            file.writeLine(line);
        }
        file.writeLine(tableIndent + QLatin1String("</") + tableName + QLatin1Char('>'));
        // A failed write or a lost model stops the export here, and the uncommitted file is
        // discarded.
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }

    // The elements are closed in the reverse order they were opened.
    if (nesting.schemaListShown)
        file.writeLine(tab + QLatin1String("</") + schemaName + QLatin1Char('>'));
    file.writeLine(QLatin1String("</") + rootName + QLatin1Char('>'));
    return file.finish();
}

} // namespace ExportWriters
