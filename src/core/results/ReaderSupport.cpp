/*
 * Turns a driver's QVariant into a batch cell, and builds the forward-only queries the readers
 * run.
 */
#include "ReaderSupport.h"

#include "platform/DatabaseConnection.h"

namespace RowReaders {

void appendValue(ResultRowBatch &batch, const QVariant &v)
{
    // NULL becomes an empty cell, the same as an empty string.
    if (v.isNull()) {
        batch.addCell(QStringView());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        batch.addCell(*static_cast<const QString *>(v.constData()));
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        // Signed values go through to_chars in appendInteger, so -42 becomes the cell "-42".
        appendInteger(batch, v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        appendInteger(batch, v.toULongLong());
        return;
    case QMetaType::QByteArray: {
        // Decoded here rather than by QString::fromUtf8, which drops a
        // leading U+FEFF.
        const QByteArray bytes = v.toByteArray();
        batch.addUtf8Cell(bytes.constData(), bytes.size());
        return;
    }
    default:
        break;
    }
    // Every other type, dates and decimals among them, takes the program's shared text form.
    batch.addCell(RecordSet::textOf(v));
}

QSqlQuery forwardQuery(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // Rows are only ever read forward.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return query;
}

} // namespace RowReaders
