/*
 * Writes the results model as one HTML page holding a bordered table, escaping every heading and
 * cell so its text shows as written. HtmlWriter::write hands a lambda to ExportFile::write, which
 * supplies the columns, rows, headings and cells; the lambda appends the markup and calls endRow
 * after each table row. appendText gives appendEscaped the escaping rule: a byte set, a test on
 * 64-bit words for those bytes, and a callback that writes each one's entity.
 */
#include "HtmlWriter.h"

#include "ExportFile.h"

namespace {

constexpr ExportFile::ByteTable kSpecial{'&', '<', '>', '"', '\''};

void appendText(ExportFile &file, QByteArrayView text)
{
    // Checks the same five bytes as kSpecial, so the two lists have to change together.
    auto wordTest = [](quint64 w) {
        return ExportFile::hasByte(w, '&') || ExportFile::hasByte(w, '<') || ExportFile::hasByte(w, '>')
               || ExportFile::hasByte(w, '"') || ExportFile::hasByte(w, '\'');
    };
    file.appendEscaped(text, kSpecial, wordTest, [](ExportFile &f, const unsigned char *s, size_t, size_t i) {
        switch (s[i]) {
        case '&': f.append("&amp;"); break;
        case '<': f.append("&lt;"); break;
        case '>': f.append("&gt;"); break;
        case '"': f.append("&quot;"); break;
        default: f.append("&#39;"); break;
        }
        return size_t(1);
    });
}

} // namespace

Outcome HtmlWriter::write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield) const
{
    return ExportFile::write(path, model, yield, [this](ExportFile &file) {
        file.append("<html>\n");
        // The cells are UTF-8; without saying so a browser may read them as another charset.
        file.append("\t<head><meta charset=utf-8><title>Search Results</title></head>\n");
        file.append("\t<body>\n");
        file.append("\t\t<table border=1>\n");
        if (m_includeHeadings) {
            file.append("\t\t\t<tr bgcolor=#eeeeee valign=top>\n");
            for (int c = 0; c < file.columns(); ++c) {
                file.append("\t\t\t\t<td><b>");
                appendText(file, QByteArrayView(file.heading(c).toUtf8()));
                file.append("</b></td>\n");
            }
            file.append("\t\t\t</tr>\n");
            // The heading row ends through endRow like any data row; a false answer stops the
            // export before the first data row.
            if (!file.endRow())
                return false;
        }
        for (int r = 0; r < file.rows(); ++r) {
            file.append("\t\t\t<tr valign=top>\n");
            for (int c = 0; c < file.columns(); ++c) {
                file.append("\t\t\t\t<td>");
                appendText(file, file.cell(r, c));
                file.append("</td>\n");
            }
            file.append("\t\t\t</tr>\n");
            // A false endRow ends the lambda at once, so the closing table, body and html tags are
            // not written.
            if (!file.endRow())
                return false;
        }
        file.append("\t\t</table>\n");
        file.append("\t</body>\n");
        file.append("</html>\n");
        return true;
    });
}
