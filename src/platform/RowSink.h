#pragma once
#include <QByteArrayView>

// Where a statement's rows go as they are read: one call per row, with every
// cell as UTF-8 bytes (a NULL as an empty view). The views are valid only
// during the call. One call per row rather than per cell keeps the fill at
// the client library's speed.
class RowSink {
public:
    virtual void addRow(const QByteArrayView *cells, int count) = 0;

protected:
    ~RowSink() = default;
};
