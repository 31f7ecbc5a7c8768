#pragma once
#include "ExportWriters.h"

class QAbstractItemModel;

// Comma-separated: cells of "Text" columns always quoted; any other cell or
// heading quoted only when it holds a comma, a double quote or a line break.
class CommaSeparatedWriter {
public:
    CommaSeparatedWriter(bool includeHeadings, ExportWriters::ColumnTypeLookup columnType)
        : m_includeHeadings(includeHeadings), m_columnType(std::move(columnType))
    {
    }
    Outcome write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield = {}) const;

private:
    bool m_includeHeadings;
    ExportWriters::ColumnTypeLookup m_columnType;
};
