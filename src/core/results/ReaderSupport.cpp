#include "ReaderSupport.h"

#include "platform/DatabaseConnection.h"

#include <QDateTime>

namespace {

void twoDigits(int n, char *out)
{
    out[0] = char('0' + n / 10);
    out[1] = char('0' + n % 10);
}

// "yyyy-MM-dd" into out; 0 for a date outside the years 0 to 9999. Written
// by hand: the general date formatting costs more than reading the value.
int isoDate(QDate d, char *out)
{
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (!d.isValid() || y < 0 || y > 9999)
        return 0;
    twoDigits(y / 100, out);
    twoDigits(y % 100, out + 2);
    out[4] = '-';
    twoDigits(m, out + 5);
    out[7] = '-';
    twoDigits(day, out + 8);
    return 10;
}

// "HH:mm:ss", and ".zzz" when asked for and the milliseconds are not 0.
int isoTime(QTime t, bool withMilliseconds, char *out)
{
    twoDigits(t.hour(), out);
    out[2] = ':';
    twoDigits(t.minute(), out + 3);
    out[5] = ':';
    twoDigits(t.second(), out + 6);
    if (!withMilliseconds || t.msec() == 0)
        return 8;
    out[8] = '.';
    out[9] = char('0' + t.msec() / 100);
    twoDigits(t.msec() % 100, out + 10);
    return 12;
}

} // namespace

namespace RowReaders {

void appendValue(ResultRowBatch &batch, const QVariant &v)
{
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
        appendInteger(batch, v.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        appendInteger(batch, v.toULongLong());
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            break;
        char text[32];
        int n = isoDate(dt.date(), text);
        if (n == 0)
            break;
        text[n++] = ' ';
        n += isoTime(dt.time(), true, text + n);
        batch.addCell(QLatin1StringView(text, n));
        return;
    }
    case QMetaType::QDate: {
        char text[16];
        if (const int n = isoDate(v.toDate(), text)) {
            batch.addCell(QLatin1StringView(text, n));
            return;
        }
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            break;
        char text[16];
        batch.addCell(QLatin1StringView(text, isoTime(t, false, text)));
        return;
    }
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
    batch.addCell(RecordSet::textOf(v));
}


QSqlQuery forwardQuery(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return query;
}

} // namespace RowReaders
