#include "ExportWriters.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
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
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        m_out.setDevice(&m_file);
        m_out.setEncoding(QStringConverter::Utf8);
        return true;
    }
    void writeLine(const QString &line) { m_out << line << '\n'; }
    bool ok() const { return m_out.status() == QTextStream::Ok && m_file.error() == QFileDevice::NoError; }
    int finish()
    {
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
    if (yield)
        yield();
    return file.ok() && reader.alive();
}

bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

// --- comma-separated and tab-delimited ---

bool needsCsvQuotes(QStringView text)
{
    for (QChar c : text)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || isLineBreak(c))
            return true;
    return false;
}

void appendCsvQuoted(QString &line, QStringView text)
{
    line += QLatin1Char('"');
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

void appendCsvField(QString &line, QStringView text, bool alwaysQuote)
{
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
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            line += QLatin1Char(' ');
            continue;
        }
        line += c;
    }
}

using FieldAppender = std::function<void(QString &line, int column, QStringView text, bool heading)>;

int writeDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings, QChar delimiter,
                   const FieldAppender &appendField, const Yield &yield)
{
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
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }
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
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

// The characters a name may hold, as the first edition of XML 1.0 up to its
// fourth defined them (letters, digits, combining marks and extenders of
// Unicode 2.0). The fifth edition allows far more, but strict readers
// (Expat, Qt's own) still hold to these, so only these are written bare.
struct CodeRange {
    char16_t first, last;
};

constexpr CodeRange kNameLetters[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131}, {0x0134, 0x013E},
    {0x0141, 0x0148}, {0x014A, 0x017E}, {0x0180, 0x01C3}, {0x01CD, 0x01F0}, {0x01F4, 0x01F5}, {0x01FA, 0x0217},
    {0x0250, 0x02A8}, {0x02BB, 0x02C1}, {0x0386, 0x0386}, {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1},
    {0x03A3, 0x03CE}, {0x03D0, 0x03D6}, {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0},
    {0x03E2, 0x03F3}, {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4},
    {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9}, {0x0531, 0x0556},
    {0x0559, 0x0559}, {0x0561, 0x0586}, {0x05D0, 0x05EA}, {0x05F0, 0x05F2}, {0x0621, 0x063A}, {0x0641, 0x064A},
    {0x0671, 0x06B7}, {0x06BA, 0x06BE}, {0x06C0, 0x06CE}, {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6},
    {0x0905, 0x0939}, {0x093D, 0x093D}, {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8},
    {0x09AA, 0x09B0}, {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1},
    {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10}, {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33}, {0x0A35, 0x0A36},
    {0x0A38, 0x0A39}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74}, {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D},
    {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8}, {0x0AAA, 0x0AB0}, {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD},
    {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C}, {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33},
    {0x0B36, 0x0B39}, {0x0B3D, 0x0B3D}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90},
    {0x0B92, 0x0B95}, {0x0B99, 0x0B9A}, {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4}, {0x0BA8, 0x0BAA},
    {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9}, {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10}, {0x0C12, 0x0C28}, {0x0C2A, 0x0C33},
    {0x0C35, 0x0C39}, {0x0C60, 0x0C61}, {0x0C85, 0x0C8C}, {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3},
    {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE}, {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28},
    {0x0D2A, 0x0D39}, {0x0D60, 0x0D61}, {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45},
    {0x0E81, 0x0E82}, {0x0E84, 0x0E84}, {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D}, {0x0E94, 0x0E97},
    {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7}, {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE},
    {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3}, {0x0EBD, 0x0EBD}, {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69},
    {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109},
    {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C},
    {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163},
    {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175},
    {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA},
    {0x11BC, 0x11C2}, {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59},
    {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4},
    {0x1FF6, 0x1FFC}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3007, 0x3007},
    {0x3021, 0x3029}, {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C}, {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};

constexpr CodeRange kOtherNameChars[] = {
    {0x002D, 0x002E}, {0x0030, 0x0039}, {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0300, 0x0345}, {0x0360, 0x0361},
    {0x0387, 0x0387}, {0x0483, 0x0486}, {0x0591, 0x05A1}, {0x05A3, 0x05B9}, {0x05BB, 0x05BD}, {0x05BF, 0x05BF},
    {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x0640, 0x0640}, {0x064B, 0x0652}, {0x0660, 0x0669}, {0x0670, 0x0670},
    {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x06F0, 0x06F9}, {0x0901, 0x0903}, {0x093C, 0x093C},
    {0x093E, 0x094D}, {0x0951, 0x0954}, {0x0962, 0x0963}, {0x0966, 0x096F}, {0x0981, 0x0983}, {0x09BC, 0x09BC},
    {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD}, {0x09D7, 0x09D7}, {0x09E2, 0x09E3}, {0x09E6, 0x09EF},
    {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A66, 0x0A71},
    {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5}, {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0AE6, 0x0AEF},
    {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C}, {0x0B3E, 0x0B43}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57},
    {0x0B66, 0x0B6F}, {0x0B82, 0x0B83}, {0x0BBE, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7},
    {0x0BE7, 0x0BEF}, {0x0C01, 0x0C03}, {0x0C3E, 0x0C44}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56},
    {0x0C66, 0x0C6F}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CC4}, {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6},
    {0x0CE6, 0x0CEF}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D43}, {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57},
    {0x0D66, 0x0D6F}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E46, 0x0E4E}, {0x0E50, 0x0E59}, {0x0EB1, 0x0EB1},
    {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC6, 0x0EC6}, {0x0EC8, 0x0ECD}, {0x0ED0, 0x0ED9}, {0x0F18, 0x0F19},
    {0x0F20, 0x0F29}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F}, {0x0F71, 0x0F84},
    {0x0F86, 0x0F8B}, {0x0F90, 0x0F95}, {0x0F97, 0x0F97}, {0x0F99, 0x0FAD}, {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9},
    {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x3005, 0x3005}, {0x302A, 0x302F}, {0x3031, 0x3035}, {0x3099, 0x309A},
    {0x309D, 0x309E}, {0x30FC, 0x30FE},
};

template <size_t N>
bool inRanges(const CodeRange (&ranges)[N], char32_t c)
{
    const CodeRange *end = ranges + N;
    const CodeRange *r = std::upper_bound(ranges, end, c, [](char32_t v, const CodeRange &x) { return v < x.first; });
    return r != ranges && c <= (r - 1)->last;
}

// Nothing beyond U+FFFF: those readers accept no such character in a name.
bool isNameStartChar(char32_t c)
{
    return c == '_' || (c <= 0xFFFF && inRanges(kNameLetters, c));
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || (c <= 0xFFFF && inRanges(kOtherNameChars, c));
}

// The text's code points; a lone surrogate comes out as itself (and is then
// no XML character).
template <class F>
void forEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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
    // Four hex digits, or eight beyond U+FFFF, as SQL maps names to XML.
    const QString hex = QString::number(uint(c), 16).toUpper().rightJustified(c > 0xFFFF ? 8 : 4, QLatin1Char('0'));
    return QLatin1String("_x") + hex + QLatin1Char('_');
}

} // namespace

QString xmlName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("_");
    const bool reservedStart = name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
    QString out;
    forEachCodePoint(name, [&](char32_t c, qsizetype at, int) {
        const bool first = at == 0;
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
    // A reader takes U+FEFF at the very start of a file for a byte-order mark
    // and drops it; quoted, the field's text keeps it.
    bool fileStart = true;
    const FieldAppender field = [&](QString &line, int column, QStringView text, bool heading) {
        const bool startsFile = fileStart && text.startsWith(QChar(0xFEFF));
        fileStart = false;
        if (heading) {
            appendCsvField(line, text, startsFile);
            return;
        }
        if (size_t(column) >= quoted.size())
            quoted.resize(size_t(column) + 1, -1);
        int &q = quoted[size_t(column)];
        if (q < 0) {
            const QString type = columnType ? columnType(model->headerData(column, Qt::Horizontal).toString())
                                            : QString();
            q = type == QLatin1String("Text") ? 1 : 0;
        }
        appendCsvField(line, text, q == 1 || startsFile);
    };
    return writeDelimited(path, model, includeHeadings, QLatin1Char(','), field, yield);
}

int writeTabDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                      const Yield &yield)
{
    const FieldAppender field = [](QString &line, int, QStringView text, bool) { appendTabField(line, text); };
    return writeDelimited(path, model, includeHeadings, QLatin1Char('\t'), field, yield);
}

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
        file.writeLine(QStringLiteral("\t\t\t<tr bgcolor=#eeeeee valign=top>"));
        for (int c = 0; c < reader.columns(); ++c) {
            line = QStringLiteral("\t\t\t\t<td><b>");
            appendHtmlEscaped(line, reader.heading(c));
            line += QLatin1String("</b></td>");
            file.writeLine(line);
        }
        file.writeLine(QStringLiteral("\t\t\t</tr>"));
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

int writeXml(const QString &path, const QAbstractItemModel *model, const XmlNesting &nesting, const Yield &yield)
{
    if (!model)
        return ExportNoPermission;
    ModelReader reader(model);
    LineFile file(path);
    if (!file.open())
        return ExportNoPermission;

    const QString tab = QStringLiteral("\t");
    const QString tableIndent = !nesting.databaseListShown ? QString()
                                : nesting.schemaListShown  ? QStringLiteral("\t\t")
                                                           : tab;
    const QString fieldIndent = tableIndent + tab;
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
        if (r == 0)
            file.writeLine(tableIndent + QStringLiteral("<!--Table: ") + xmlCommentText(nesting.tableName)
                           + QStringLiteral("-->"));
        file.writeLine(tableIndent + QLatin1Char('<') + tableName + QLatin1Char('>'));
        for (int c = 0; c < reader.columns(); ++c) {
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
        if (!endRow(file, reader, yield))
            return ExportFailed;
    }

    if (nesting.schemaListShown)
        file.writeLine(tab + QLatin1String("</") + schemaName + QLatin1Char('>'));
    file.writeLine(QLatin1String("</") + rootName + QLatin1Char('>'));
    return file.finish();
}

} // namespace ExportWriters
