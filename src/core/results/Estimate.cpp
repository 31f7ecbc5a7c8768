/*
 * Counts the rows a search would return, on a connection of its own, and words the count for the
 * user. countRows runs count inside guarded, so an exception becomes a failed Outcome; message
 * shows the database's own text of the number.
 */
#include "Estimate.h"

#include "platform/Guarded.h"

namespace Estimate {

namespace {

Count count(const ConnectionDetails &details, const QString &countSQL,
            const std::shared_ptr<ConnectionInterrupter> &stop)
{
    Count out;
    // Each way of finding no usable number ends here with one ResultStatementFailed text.
    auto noNumber = [&] {
        out.outcome = Outcome::failed(ResultStatementFailed, QStringLiteral("The count gave no number."));
        return out;
    };
    if (details.kind == DatabaseKind::Unknown)
        return noNumber();
    const auto conn = ConnectionRecipe::open(ConnectionRecipe::Purpose::DatabaseWork, details, QString(), stop);
    if (!conn->isConnected()) {
        out.outcome = conn->outcome();
        return out;
    }
    const std::shared_ptr<RecordSet> rs = conn->SelectSQL(countSQL);
    // No first row: a failed statement keeps the driver's outcome; one that ran but gave no row
    // counts as no number.
    if (!rs->NextRecord()) {
        if (!rs->outcome()) {
            out.outcome = rs->outcome();
            return out;
        }
        return noNumber();
    }
    // Read as 64 bits: a count past 2^31 must not wrap and slip under the row cap.
    bool ok = false;
    out.number = rs->value(1).toLongLong(&ok);
    out.numberText = rs->getString(1);
    if (!ok)
        return noNumber();
    return out;
}

} // namespace

Count countRows(const ConnectionDetails &details, const QString &countSQL,
                const std::shared_ptr<ConnectionInterrupter> &stop)
{
    return guarded<Count>([&] { return count(details, countSQL, stop); },
                          QStringLiteral("The count failed unexpectedly."));
}

QString message(const Count &count, int queryLimit)
{
    if (count.number == 1)
        return QStringLiteral("Your query will return approximately 1 record.");
    QString text = QStringLiteral("Your query will return approximately ") + count.numberText
        + QStringLiteral(" records.");
    // A count of 5000 with a cap of 1000 adds the note; a count equal to the cap does not.
    if (count.number > queryLimit)
        text += QLatin1Char('\n') + QStringLiteral("Only the first ") + QString::number(queryLimit)
            + QStringLiteral(" search results will be displayed.");
    return text;
}

} // namespace Estimate
