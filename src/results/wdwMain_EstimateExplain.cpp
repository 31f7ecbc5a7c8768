// Query > Estimate... counts the rows the current search would return;
// Query > Explain... shows the search in plain English. Neither runs the
// search itself.
#include "mainwindow/wdwMain.h"

#include "app/App.h"
#include "app/modCommon.h"
#include "core/querybuilder/QueryBuilder.h"
#include "core/results/Estimate.h"
#include "mainwindow/StatusWindowWait.h"
#include "results/wdwDetail.h"
#include "core/searchform/SearchChecks.h"

#include <QPlainTextEdit>

namespace {

const QString kEstimateFailed = QStringLiteral("An error occurred trying to estimate your query.");

} // namespace

void wdwMain::EstimateQuery()
{
    // A row the builder leaves out (a range with one bound, a number
    // that is not one) would make the count pass for the filtered one.
    const FormState form = CurrentFormState();
    if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::criteriaRefusal(form)) {
        modCommon::ShowMessage(refused->text, refused->icon, QStringLiteral("Estimate"), this);
        return;
    }
    const QString countSQL = QueryBuilder::generate(form).countSQL;
    // Counted on a thread of its own under the status window, with Stop: a
    // count can take long, or wait on a server that never answers.
    readUnderStatusWindow<Estimate::Count>(
        this, this, QStringLiteral("Estimating query."),
        [details = connectionDetails(), countSQL](const std::shared_ptr<ConnectionInterrupter> &interrupter) {
            return Estimate::countRows(details, countSQL, interrupter);
        },
        [this](std::optional<Estimate::Count> answer) {
            if (!answer)
                return; // stopped: nothing of it is shown
            const Estimate::Count &count = *answer;
            if (count.outcome.ok())
                modCommon::ShowMessage(Estimate::message(count, App::instance()->QueryLimit), modCommon::IconNote,
                                       QStringLiteral("Estimate"), this);
            else
                modCommon::ShowFailure(count.outcome, {modCommon::Wording::SentenceThenCause, kEstimateFailed}, this);
        });
}

void wdwMain::ExplainQuery()
{
    // The builder leaves out the rows Estimate refuses: describing the search
    // without them would explain another search than the one shown.
    if (const std::optional<SearchForm::SearchCheckMessage> refused = SearchForm::criteriaRefusal(CurrentFormState())) {
        modCommon::ShowMessage(refused->text, refused->icon, QStringLiteral("Explain"), this);
        return;
    }
    QString sql, whereClause, countSQL, description;
    GenerateQueries(sql, whereClause, countSQL, description, QString());
    wdwDetail *detail = wdwDetail::instance(this);
    detail->setWindowTitle(QStringLiteral("Explain Query"));
    detail->txtValue->setPlainText(description);
    detail->show();
    detail->activateWindow();
    detail->txtValue->setFocus();
}
