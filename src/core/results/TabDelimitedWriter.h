#pragma once
#include "ExportWriters.h"

class QAbstractItemModel;

// Tab-delimited: tabs removed from every cell and heading, line breaks
// turned into spaces, so that each row stays one line of fields.
class TabDelimitedWriter {
public:
    explicit TabDelimitedWriter(bool includeHeadings) : m_includeHeadings(includeHeadings) {}
    Outcome write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield = {}) const;

private:
    bool m_includeHeadings;
};
