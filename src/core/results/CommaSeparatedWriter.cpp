#include "CommaSeparatedWriter.h"

#include "ExportFile.h"

namespace {

constexpr ExportFile::ByteTable kQuoted{',', '"', '\r', '\n'};
constexpr ExportFile::ByteTable kQuote{'"'};
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

bool mayNeedQuotes(quint64 word)
{
    return ExportFile::hasByte(word, ',') || ExportFile::hasByte(word, '"') || ExportFile::hasByteBelow(word, 0x0E);
}

bool needsQuotes(QByteArrayView text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = size_t(text.size());
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, s + i, 8);
        if (mayNeedQuotes(word))
            break;
    }
    for (; i < n; ++i)
        if (kQuoted.marks[s[i]])
            return true;
    return false;
}

void appendField(ExportFile &file, QByteArrayView text, bool alwaysQuote)
{
    if (!alwaysQuote && !needsQuotes(text)) {
        file.append(text);
        return;
    }
    file.append('"');
    file.appendEscaped(text, kQuote, [](quint64 w) { return ExportFile::hasByte(w, '"'); },
                       [](ExportFile &f, const unsigned char *, size_t, size_t) {
                           f.append("\"\"");
                           return size_t(1);
                       });
    file.append('"');
}

} // namespace

Outcome CommaSeparatedWriter::write(const QString &path, const QAbstractItemModel *model,
                                    const ExportWriters::Yield &yield) const
{
    return ExportFile::write(path, model, yield, [this](ExportFile &file) {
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
                appendField(file, text, startsFile);
                return;
            }
            if (size_t(column) >= quoted.size())
                quoted.resize(size_t(column) + 1, -1);
            int &q = quoted[size_t(column)];
            if (q < 0)
                q = m_columnType && m_columnType(file.heading(column)) == QLatin1String("Text") ? 1 : 0;
            appendField(file, text, q == 1 || startsFile);
        };
        return writeDelimitedLines(file, m_includeHeadings, ',', field);
    });
}
