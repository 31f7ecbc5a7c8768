#pragma once
#include "ExportWriters.h"

class QAbstractItemModel;

// One HTML page holding a bordered table.
class HtmlWriter {
public:
    explicit HtmlWriter(bool includeHeadings) : m_includeHeadings(includeHeadings) {}
    Outcome write(const QString &path, const QAbstractItemModel *model, const ExportWriters::Yield &yield = {}) const;

private:
    bool m_includeHeadings;
};
