/*
 * Writes a model's rows as tab-separated lines. writeDelimitedLines is given a tab as the
 * separator and appendField for each field's text, and appendField copies that text through
 * ExportFile's escaping with tabs dropped and line breaks turned into spaces.
 */
#include "TabDelimitedWriter.h"

#include "ExportFile.h"

namespace {

constexpr ExportFile::ByteTable kSpecial{'\t', '\r', '\n'};

// Tabs go (the text closes up); a line break, CR LF counted as one, becomes a space.
void appendField(ExportFile &file, QByteArrayView text)
{
    // The word test looks at eight bytes at once: a word with no byte below 0x0E can hold no tab,
    // CR or LF.
    file.appendEscaped(text, kSpecial, [](quint64 w) { return ExportFile::hasByteBelow(w, 0x0E); },
                       [](ExportFile &f, const unsigned char *s, size_t n, size_t i) {
                           if (s[i] == '\t')
                               return size_t(1);
                           f.append(' ');
                           // Returns how many bytes were taken. "a\r\nb" becomes "a b", with CR LF
                           // taken as two bytes, while "a\n\rb" gives two spaces. The i + 1 < n
                           // check keeps a CR at the very end from reading past the text.
                           return s[i] == '\r' && i + 1 < n && s[i + 1] == '\n' ? size_t(2) : size_t(1);
                       });
}

} // namespace

Outcome TabDelimitedWriter::write(const QString &path, const QAbstractItemModel *model,
                                  const ExportWriters::Yield &yield) const
{
    return ExportFile::write(path, model, yield, [this](ExportFile &file) {
        auto field = [&file](int, QByteArrayView text, bool) { appendField(file, text); };
        return writeDelimitedLines(file, m_includeHeadings, '\t', field);
    });
}
