// Query > Estimate... counts the rows the current search would return;
// Query > Explain... shows the search in plain English. Neither runs the
// search itself.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/connections/MainWindowConnection.h"
#include "results/wdwDetail.h"
#include "core/searchform/SearchChecks.h"

#include <QPlainTextEdit>

namespace {

const QString kErrorTitle = QStringLiteral("Error");
const QString kEstimateFailed = QStringLiteral("An error occurred trying to estimate your query.");

// The estimate's message for a count: number is the count as a value,
// numberText as the database wrote it.
QString estimateMessage(qint64 number, const QString &numberText, int queryLimit)
{
    if (number == 1)
        return QStringLiteral("Your query will return approximately 1 record.");
    QString message = QStringLiteral("Your query will return approximately ") + numberText + QStringLiteral(" records.");
    if (number > queryLimit)
        message += QLatin1Char('\n') + QStringLiteral("Only the first ") + QString::number(queryLimit)
            + QStringLiteral(" search results will be displayed.");
    return message;
}

} // namespace

void wdwMain::EstimateQuery()
{
    try {
        // A numeric value that is not a number would leave its row out of
        // the count, which would then pass for the filtered one.
        if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::numericRefusal(CurrentFormState())) {
            modCommon::ShowMessage(refused->text, refused->icon, QStringLiteral("Estimate"), this);
            return;
        }
        QString sql, whereClause, countSQL, description;
        GenerateQueries(sql, whereClause, countSQL, description, QString());

        std::shared_ptr<RecordSet> rs;
        static const QStringList knownTypes{QStringLiteral("SQL Server"), QStringLiteral("MySQL"),
                                            QStringLiteral("PostgreSQL"), QStringLiteral("SQLite")};
        if (knownTypes.contains(DatabaseType)) {
            const std::unique_ptr<DatabaseConnection> conn =
                openMainWindowConnection(ConnectionRecipe::Purpose::DatabaseWork, DatabaseType, Host, Port, Username,
                                         Password, DatabaseName, DatabaseFile, WindowsAuthentication);
            if (!conn->isConnected()) {
                modCommon::ShowMessage(conn->ErrorString(), modCommon::IconCaution, kErrorTitle, this);
                return;
            }
            // The builder writes every value as a literal, so the statement is sent as it comes.
            rs = conn->SelectSQL(countSQL);
        }
        if (!rs || !rs->NextRecord()) {
            modCommon::ShowMessage(kEstimateFailed, modCommon::IconCaution, kErrorTitle, this);
            return;
        }
        // Read as 64 bits: a count past 2^31 must not wrap and slip under the row cap.
        bool ok = false;
        const qint64 number = rs->value(1).toLongLong(&ok);
        const QString numberText = rs->getString(1);
        if (!ok) {
            modCommon::ShowMessage(kEstimateFailed, modCommon::IconCaution, kErrorTitle, this);
            return;
        }
        modCommon::ShowMessage(estimateMessage(number, numberText, App::instance()->QueryLimit), modCommon::IconNote,
                               QStringLiteral("Estimate"), this);
    } catch (...) {
        modCommon::ShowMessage(kEstimateFailed, modCommon::IconCaution, kErrorTitle, this);
    }
}

void wdwMain::ExplainQuery()
{
    QString sql, whereClause, countSQL, description;
    GenerateQueries(sql, whereClause, countSQL, description, QString());
    wdwDetail *detail = wdwDetail::instance();
    detail->setWindowTitle(QStringLiteral("Explain Query"));
    detail->txtValue->setPlainText(description);
    detail->show();
    detail->activateWindow();
    detail->txtValue->setFocus();
}
