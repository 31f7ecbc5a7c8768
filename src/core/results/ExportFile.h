#pragma once
#include "ExportWriters.h"
#include "ResultsModel.h"

#include <QAbstractItemModel>
#include <QByteArrayView>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

// What every export format does around its own lines: the list it reads, as
// the list shows its rows, and the new file it writes, line by line through
// one buffer of UTF-8 that goes to the file whenever it is full (never the
// whole text); a pause for the caller after each row; the outcome. The file
// is written beside the destination and put in its place only when
// complete, so a failed export never leaves a half file where an earlier
// one stood.
class ExportFile {
public:
    // Creates the file at path and has lines write model into it, then puts
    // it in place. lines answers false when it had to stop (endRow said so).
    template <class Lines>
    static Outcome write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield,
                         Lines lines)
    {
        if (!model)
            return Outcome::failed(ResultNotCreated, QStringLiteral("There is no list to export."));
        ExportFile file(path, model, yield);
        if (!file.open())
            return file.failed(ResultNotCreated);
        if (!lines(file))
            return file.failed(ResultError);
        return file.finish();
    }

    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;
    ~ExportFile();

    // The list. The counts are read again at every call, since a search may
    // still be adding rows.
    int rows() const { return m_model ? m_model->rowCount() : 0; }
    int columns() const { return m_model ? m_model->columnCount() : 0; }
    QString heading(int column) const
    {
        return m_model ? m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
    }
    // A cell's whole text as UTF-8: the results list's own UTF-8, read a row
    // at a time, when the model is the results list, else its display text.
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

    // Ends each row: lets the caller breathe, then says whether to go on
    // (false once the file has failed, or the list has gone or changed).
    bool endRow()
    {
        if (m_yield) {
            m_yield();
            m_row = -1; // rows may have been added meanwhile: read afresh
        }
        return writtenOk() && !m_model.isNull() && !m_listChanged;
    }

    // The file. Inline, since a file takes several of these for every cell.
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
    void append(const char (&literal)[N])
    {
        append(literal, N - 1);
    }
    void append(char c)
    {
        if (m_at == m_end)
            flush();
        *m_at++ = c;
    }

    // The bytes a format has to replace, marked in a table of 256.
    struct ByteTable {
        bool marks[256] = {};
        constexpr ByteTable(std::initializer_list<unsigned char> bytes)
        {
            for (unsigned char b : bytes)
                marks[b] = true;
        }
    };

    // Eight bytes at a time: whether any of them is c, or below c.
    static constexpr bool hasByte(quint64 word, unsigned char c)
    {
        const quint64 v = word ^ (kOnes * c);
        return ((v - kOnes) & ~v & kHighs) != 0;
    }
    static constexpr bool hasByteBelow(quint64 word, unsigned char c)
    {
        return ((word - kOnes * c) & ~word & kHighs) != 0;
    }

    // Appends text with the bytes that special marks replaced by what
    // replacement(file, bytes, size, at) writes for them; it answers how
    // many bytes it took. The runs between them go out whole. wordTest
    // tells, eight bytes at a time, whether a word may hold such a byte, so
    // that most of a text is passed over a word at a time.
    template <class WordTest, class Replacement>
    void appendEscaped(QByteArrayView text, const ByteTable &special, WordTest wordTest, Replacement replacement)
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
                if (!special.marks[s[i]])
                    continue;
                append(text.data() + run, i - run);
                run = i + replacement(*this, s, n, i);
                i = run - 1;
            }
        }
        append(text.data() + run, n - run);
    }

private:
    static constexpr size_t Capacity = 1 << 16;
    static constexpr quint64 kOnes = 0x0101010101010101ull;
    static constexpr quint64 kHighs = 0x8080808080808080ull;

    ExportFile(const QString &path, const QAbstractItemModel *model, ExportWriters::Yield yield);

    bool open();
    bool writtenOk() const { return m_ok && m_file.error() == QFileDevice::NoError; }
    Outcome finish();
    // The one place a failure gets its text: the file's own, unless the
    // file is fine and the list went away or changed.
    Outcome failed(ResultCode code) const;
    // Notes, for as long as this lives, that the list was emptied, lost rows
    // or was reordered: the file would hold parts of two lists. Rows added
    // at its end (a search still filling it) are written too.
    void watchList();

    void appendLong(const char *data, size_t bytes);
    void flush();
    void write(const char *data, size_t bytes);

    QPointer<const QAbstractItemModel> m_model;
    const ResultsModel *m_results; // the same object, when it is the results list's
    std::vector<QByteArrayView> m_rowCells;
    int m_row = -1;
    int m_rowCount = 0;
    QByteArray m_scratch;
    ExportWriters::Yield m_yield;

    std::vector<QMetaObject::Connection> m_listWatch;
    bool m_listChanged = false;

    QSaveFile m_file;
    std::unique_ptr<char[]> m_buffer;
    char *m_at;
    char *m_end;
    bool m_ok = true;
};

// The comma-separated and tab-delimited files: an optional line of headings,
// then a line per row, fields apart by delimiter. field(column, text,
// isHeading) appends one field.
template <class Field>
bool writeDelimitedLines(ExportFile &file, bool includeHeadings, char delimiter, Field field)
{
    if (includeHeadings) {
        for (int c = 0; c < file.columns(); ++c) {
            if (c > 0)
                file.append(delimiter);
            field(c, QByteArrayView(file.heading(c).toUtf8()), true);
        }
        file.append('\n');
        if (!file.endRow())
            return false;
    }
    for (int r = 0; r < file.rows(); ++r) {
        for (int c = 0; c < file.columns(); ++c) {
            if (c > 0)
                file.append(delimiter);
            field(c, file.cell(r, c), false);
        }
        file.append('\n');
        if (!file.endRow())
            return false;
    }
    return true;
}
