#include "ExportWriters.h"

#include "ResultsModel.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ExportWriters {

namespace {

// The file being written, through one buffer of UTF-8 that goes to the file
// whenever it is full: never the whole text. It is written beside the
// destination and put in its place only when complete, so a failed export
// never leaves a half file where an earlier one stood.
class Output {
public:
    explicit Output(const QString &path) : m_file(path), m_buffer(new char[Capacity])
    {
        // A file the user may replace in a folder where no new file can be
        // made is written in place.
        m_file.setDirectWriteFallback(true);
        m_at = m_buffer.get();
        m_end = m_at + Capacity;
    }

    bool open() { return m_file.open(QIODevice::WriteOnly); }

    // Inline, since a file takes several of these for every cell.
    void append(const char *data, size_t bytes)
    {
        if (bytes == 0) // an empty cell's text may be no pointer at all
            return;
        if (size_t(m_end - m_at) < bytes) {
            appendLong(data, bytes);
            return;
        }
        std::memcpy(m_at, data, bytes);
        m_at += bytes;
    }
    void append(QByteArrayView text) { append(text.data(), size_t(text.size())); }
    template <size_t N>
    void append(const char (&literal)[N]) { append(literal, N - 1); }
    void append(char c)
    {
        if (m_at == m_end)
            flush();
        *m_at++ = c;
    }

    bool ok() const { return m_ok && m_file.error() == QFileDevice::NoError; }
    int finish()
    {
        flush();
        if (!ok())
            return ExportFailed;
        return m_file.commit() ? ExportOk : ExportFailed;
    }

private:
    static constexpr size_t Capacity = 1 << 16;
    void appendLong(const char *data, size_t bytes)
    {
        flush();
        if (bytes >= Capacity) { // a long cell goes straight through
            write(data, bytes);
            return;
        }
        std::memcpy(m_at, data, bytes);
        m_at += bytes;
    }
    void flush()
    {
        write(m_buffer.get(), size_t(m_at - m_buffer.get()));
        m_at = m_buffer.get();
    }
    void write(const char *data, size_t bytes)
    {
        if (bytes > 0 && m_ok && m_file.write(data, qint64(bytes)) != qint64(bytes))
            m_ok = false;
    }

    QSaveFile m_file;
    std::unique_ptr<char[]> m_buffer;
    char *m_at;
    char *m_end;
    bool m_ok = true;
};

// Reads the list as it shows its rows, each cell's whole text as UTF-8: the
// results list's own UTF-8, a row at a time, when the model is the results
// list, else its display text. The counts are read again before every pass,
// since a search may still be adding rows.
class Cells {
public:
    explicit Cells(const QAbstractItemModel *model)
        : m_model(model), m_results(qobject_cast<const ResultsModel *>(model))
    {
    }
    bool alive() const { return !m_model.isNull(); }
    int rows() const { return m_model ? m_model->rowCount() : 0; }
    int columns() const { return m_model ? m_model->columnCount() : 0; }
    QString heading(int column) const
    {
        return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }
    // Valid until the next call for another row.
    QByteArrayView cell(int row, int column)
    {
        if (!m_model)
            return QByteArrayView();
        if (m_results) {
            if (row != m_row) {
                m_row = row;
                m_rowCells.resize(size_t(std::max(0, columns())));
                m_rowCount = m_results->rowUtf8(row, m_rowCells.data(), int(m_rowCells.size()));
            }
            if (column >= 0 && column < m_rowCount)
                return m_rowCells[size_t(column)];
            return m_results->cellUtf8(row, column);
        }
        m_scratch = m_model->index(row, column).data(Qt::DisplayRole).toString().toUtf8();
        return m_scratch;
    }
    // Rows may have been added or sorted meanwhile: the next cell is read afresh.
    void forget() { m_row = -1; }

private:
    QPointer<const QAbstractItemModel> m_model;
    const ResultsModel *m_results; // the same object, when it is the results list's
    std::vector<QByteArrayView> m_rowCells;
    int m_row = -1;
    int m_rowCount = 0;
    QByteArray m_scratch;
};

// What every writer does around its lines: a list to read and a new file to
// write, the file put in place when the lines are all written. body answers
// false when it had to stop.
template <class Body>
int writeFile(const QString &path, const QAbstractItemModel *model, Body body)
{
    if (!model)
        return ExportNoPermission;
    Cells cells(model);
    Output out(path);
    if (!out.open())
        return ExportNoPermission;
    if (!body(out, cells))
        return ExportFailed;
    return out.finish();
}

// Ends each row: lets the caller breathe, then says whether to go on.
bool endRow(const Output &out, Cells &cells, const Yield &yield)
{
    if (yield) {
        yield();
        cells.forget();
    }
    return out.ok() && cells.alive();
}

// Eight bytes at a time: whether any of them is c, or below c.
constexpr quint64 kOnes = 0x0101010101010101ull;
constexpr quint64 kHighs = 0x8080808080808080ull;
constexpr bool hasByte(quint64 word, unsigned char c)
{
    const quint64 v = word ^ (kOnes * c);
    return ((v - kOnes) & ~v & kHighs) != 0;
}
constexpr bool hasByteBelow(quint64 word, unsigned char c)
{
    return ((word - kOnes * c) & ~word & kHighs) != 0;
}

// Writes text with the bytes that table marks replaced by what replacement
// answers for them; the runs between them go out whole. wordTest tells,
// eight bytes at a time, whether a word may hold such a byte, so that most
// of a text is passed over a word at a time.
template <class WordTest, class Replacement>
void appendEscaped(Output &out, QByteArrayView text, const bool (&special)[256], WordTest wordTest,
                   Replacement replacement)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = size_t(text.size());
    size_t run = 0, i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            quint64 word;
            std::memcpy(&word, s + i, 8);
            if (!wordTest(word)) {
                i += 8;
                continue;
            }
        }
        for (const size_t stop = std::min(n, i + 8); i < stop; ++i) {
            if (!special[s[i]])
                continue;
            out.append(text.data() + run, i - run);
            run = i + replacement(out, s, n, i); // how many bytes it took
            i = run - 1;
        }
    }
    out.append(text.data() + run, n - run);
}

struct ByteTable {
    bool marks[256] = {};
    constexpr ByteTable(std::initializer_list<unsigned char> bytes)
    {
        for (unsigned char b : bytes)
            marks[b] = true;
    }
};

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");
constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// --- comma-separated and tab-delimited ---

constexpr ByteTable kCsvQuoted{',', '"', '\r', '\n'};
constexpr ByteTable kQuote{'"'};
constexpr ByteTable kTabSpecial{'\t', '\r', '\n'};

bool csvWordTest(quint64 w)
{
    return hasByte(w, ',') || hasByte(w, '"') || hasByteBelow(w, 0x0E);
}

bool needsCsvQuotes(QByteArrayView text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = size_t(text.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        if (csvWordTest(word))
            break;
    }
    for (; i < n; ++i)
        if (kCsvQuoted.marks[s[i]])
            return true;
    return false;
}

void appendCsvField(Output &out, QByteArrayView text, bool alwaysQuote)
{
    if (!alwaysQuote && !needsCsvQuotes(text)) {
        out.append(text);
        return;
    }
    out.append('"');
    appendEscaped(out, text, kQuote.marks, [](quint64 w) { return hasByte(w, '"'); },
                  [](Output &o, const unsigned char *, size_t, size_t) {
                      o.append("\"\"");
                      return size_t(1);
                  });
    out.append('"');
}

// Tabs go (the text closes up); a line break, CR LF counted as one, becomes a space.
void appendTabField(Output &out, QByteArrayView text)
{
    appendEscaped(out, text, kTabSpecial.marks, [](quint64 w) { return hasByteBelow(w, 0x0E); },
                  [](Output &o, const unsigned char *s, size_t n, size_t i) {
                      if (s[i] == '\t')
                          return size_t(1);
                      o.append(' ');
                      return s[i] == '\r' && i + 1 < n && s[i + 1] == '\n' ? size_t(2) : size_t(1);
                  });
}

template <class Field>
bool writeDelimited(Output &out, Cells &cells, bool includeHeadings, char delimiter, Field field, const Yield &yield)
{
    if (includeHeadings) {
        for (int c = 0; c < cells.columns(); ++c) {
            if (c > 0)
                out.append(delimiter);
            field(c, QByteArrayView(cells.heading(c).toUtf8()), true);
        }
        out.append('\n');
        if (!endRow(out, cells, yield))
            return false;
    }
    for (int r = 0; r < cells.rows(); ++r) {
        for (int c = 0; c < cells.columns(); ++c) {
            if (c > 0)
                out.append(delimiter);
            field(c, cells.cell(r, c), false);
        }
        out.append('\n');
        if (!endRow(out, cells, yield))
            return false;
    }
    return true;
}

// --- HTML ---

constexpr ByteTable kHtmlSpecial{'&', '<', '>', '"', '\''};

void appendHtmlText(Output &out, QByteArrayView text)
{
    auto wordTest = [](quint64 w) {
        return hasByte(w, '&') || hasByte(w, '<') || hasByte(w, '>') || hasByte(w, '"') || hasByte(w, '\'');
    };
    appendEscaped(out, text, kHtmlSpecial.marks, wordTest, [](Output &o, const unsigned char *s, size_t, size_t i) {
        switch (s[i]) {
        case '&': o.append("&amp;"); break;
        case '<': o.append("&lt;"); break;
        case '>': o.append("&gt;"); break;
        case '"': o.append("&quot;"); break;
        default: o.append("&#39;"); break;
        }
        return size_t(1);
    });
}

// --- XML ---

// The bytes that start something XML text cannot hold as it is: markup
// characters, control characters other than tab and line feed (a reader
// would turn a bare CR into LF), and the lead byte of U+FFFE and U+FFFF.
constexpr ByteTable kXmlSpecial{'&',  '<',  '>',  '\r', 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0xEF};

void appendXmlText(Output &out, QByteArrayView text)
{
    auto wordTest = [](quint64 w) {
        return hasByte(w, '&') || hasByte(w, '<') || hasByte(w, '>') || hasByteBelow(w, 0x20) || hasByte(w, 0xEF);
    };
    appendEscaped(out, text, kXmlSpecial.marks, wordTest, [](Output &o, const unsigned char *s, size_t n, size_t i) {
        switch (s[i]) {
        case '&': o.append("&amp;"); return size_t(1);
        case '<': o.append("&lt;"); return size_t(1);
        case '>': o.append("&gt;"); return size_t(1);
        case '\r': o.append("&#13;"); return size_t(1);
        case 0xEF:
            // U+FFFE and U+FFFF are no XML characters; the rest of EF.. is.
            if (i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) {
                o.append(kReplacementCharacter);
                return size_t(3);
            }
            o.append(char(s[i]));
            return size_t(1);
        default:
            // Characters XML cannot carry at all, not even as references.
            o.append(kReplacementCharacter);
            return size_t(1);
        }
    });
}

// --- XML names ---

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
    return writeFile(path, model, [&](Output &out, Cells &cells) {
        // Looked up once per column: neither the headings nor the displayed
        // fields change while an export runs.
        std::vector<int> quoted; // per column: -1 unknown, 0 bare, 1 always quoted
        // A reader takes U+FEFF at the very start of a file for a byte-order
        // mark and drops it; quoted, the field's text keeps it.
        bool fileStart = true;
        auto field = [&](int column, QByteArrayView text, bool heading) {
            const bool startsFile = fileStart && text.startsWith(kByteOrderMark);
            fileStart = false;
            if (heading) {
                appendCsvField(out, text, startsFile);
                return;
            }
            if (size_t(column) >= quoted.size())
                quoted.resize(size_t(column) + 1, -1);
            int &q = quoted[size_t(column)];
            if (q < 0)
                q = columnType && columnType(cells.heading(column)) == QLatin1String("Text") ? 1 : 0;
            appendCsvField(out, text, q == 1 || startsFile);
        };
        return writeDelimited(out, cells, includeHeadings, ',', field, yield);
    });
}

int writeTabDelimited(const QString &path, const QAbstractItemModel *model, bool includeHeadings,
                      const Yield &yield)
{
    return writeFile(path, model, [&](Output &out, Cells &cells) {
        auto field = [&out](int, QByteArrayView text, bool) { appendTabField(out, text); };
        return writeDelimited(out, cells, includeHeadings, '\t', field, yield);
    });
}

int writeHtml(const QString &path, const QAbstractItemModel *model, bool includeHeadings, const Yield &yield)
{
    return writeFile(path, model, [&](Output &out, Cells &cells) {
        out.append("<html>\n");
        // The cells are UTF-8; without saying so a browser may read them as another charset.
        out.append("\t<head><meta charset=utf-8><title>Search Results</title></head>\n");
        out.append("\t<body>\n");
        out.append("\t\t<table border=1>\n");
        if (includeHeadings) {
            out.append("\t\t\t<tr bgcolor=#eeeeee valign=top>\n");
            for (int c = 0; c < cells.columns(); ++c) {
                out.append("\t\t\t\t<td><b>");
                appendHtmlText(out, QByteArrayView(cells.heading(c).toUtf8()));
                out.append("</b></td>\n");
            }
            out.append("\t\t\t</tr>\n");
            if (!endRow(out, cells, yield))
                return false;
        }
        for (int r = 0; r < cells.rows(); ++r) {
            out.append("\t\t\t<tr valign=top>\n");
            for (int c = 0; c < cells.columns(); ++c) {
                out.append("\t\t\t\t<td>");
                appendHtmlText(out, cells.cell(r, c));
                out.append("</td>\n");
            }
            out.append("\t\t\t</tr>\n");
            if (!endRow(out, cells, yield))
                return false;
        }
        out.append("\t\t</table>\n");
        out.append("\t</body>\n");
        out.append("</html>\n");
        return true;
    });
}

int writeXml(const QString &path, const QAbstractItemModel *model, const XmlNesting &nesting, const Yield &yield)
{
    return writeFile(path, model, [&](Output &out, Cells &cells) {
        const QByteArray tableIndent = !nesting.databaseListShown ? QByteArray()
                                       : nesting.schemaListShown  ? QByteArrayLiteral("\t\t")
                                                                  : QByteArrayLiteral("\t");
        const QByteArray fieldIndent = tableIndent + '\t';
        const QByteArray rootName = nesting.databaseListShown ? xmlName(nesting.databaseName).toUtf8()
                                                              : QByteArray(kXmlRootWithoutDatabase);
        const QByteArray schemaName = xmlName(nesting.schemaName).toUtf8();
        const QByteArray rowStart = tableIndent + '<' + xmlName(nesting.tableName).toUtf8() + ">\n";
        const QByteArray rowEnd = tableIndent + "</" + xmlName(nesting.tableName).toUtf8() + ">\n";

        out.append("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
        if (nesting.databaseListShown)
            out.append("<!--Database: " + xmlCommentText(nesting.databaseName).toUtf8() + "-->\n");
        out.append('<' + rootName + ">\n");
        if (nesting.schemaListShown) {
            out.append("\t<!--Schema: " + xmlCommentText(nesting.schemaName).toUtf8() + "-->\n");
            out.append("\t<" + schemaName + ">\n");
        }

        // Each column's start and end tag, made once: the headings do not
        // change during an export.
        std::vector<std::pair<QByteArray, QByteArray>> tags;
        for (int r = 0; r < cells.rows(); ++r) {
            if (r == 0)
                out.append(tableIndent + "<!--Table: " + xmlCommentText(nesting.tableName).toUtf8() + "-->\n");
            out.append(rowStart);
            for (int c = 0; c < cells.columns(); ++c) {
                if (size_t(c) >= tags.size()) {
                    const QByteArray name = xmlName(cells.heading(c)).toUtf8();
                    tags.emplace_back(fieldIndent + '<' + name + '>', "</" + name + ">\n");
                }
                out.append(tags[size_t(c)].first);
                appendXmlText(out, cells.cell(r, c));
                out.append(tags[size_t(c)].second);
            }
            out.append(rowEnd);
            if (!endRow(out, cells, yield))
                return false;
        }

        if (nesting.schemaListShown)
            out.append("\t</" + schemaName + ">\n");
        out.append("</" + rootName + ">\n");
        return true;
    });
}

} // namespace ExportWriters
