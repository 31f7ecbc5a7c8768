// Loading the chosen table's or view's searchable columns into the search
// form: every criteria row's field list (with the column type tags), the
// display-field list and the available sort fields.
#include "mainwindow/wdwMain.h"

#include "core/searchform/ColumnCatalogue.h"
#include "core/searchform/CriteriaOperators.h"
#include "core/searchform/DisplaySortLists.h"
#include "mainwindow/StatusWindowWait.h"
#include "ui/SearchFormLists.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

using namespace SearchForm;

namespace {

// Adds the columns to the first rowCount field lists, the display list and
// the available sort fields. Row k is given the value list of column k.
void addColumns(wdwMain *w, const QList<CatalogueField> &fields, int rowCount)
{
    const QList<DisplayFieldState> display = displayRowsFor(fields);
    QStringList names;
    names.reserve(fields.size());
    for (const CatalogueField &c : fields)
        names << c.name;
    SortFieldLists sort;
    sort.load(names);

    const QSignalBlocker blockDisplay(w->lstDisplayFields);
    for (const DisplayFieldState &d : display) {
        auto *item = new QTreeWidgetItem(QStringList{d.field, d.typeName});
        item->setFlags(listRowFlags());
        item->setCheckState(0, d.shown ? Qt::Checked : Qt::Unchecked);
        w->lstDisplayFields->addTopLevelItem(item);
    }

    for (qsizetype k = 0; k < fields.size(); ++k) {
        const CatalogueField &c = fields.at(k);
        for (int i = 0; i < rowCount; ++i) {
            QComboBox *list = w->popCriteriaFieldNames[i];
            const QSignalBlocker block(list);
            list->addItem(c.name, int(c.tag));
            if (c.untyped)
                list->setItemData(list->count() - 1, true, UntypedFieldRole);
            if (c.singlePrecision)
                list->setItemData(list->count() - 1, true, SinglePrecisionFieldRole);
            if (c.shownDigits > 0)
                list->setItemData(list->count() - 1, c.shownDigits, ShownDigitsFieldRole);
            if (c.atScale)
                list->setItemData(list->count() - 1, c.scale, AtScaleFieldRole);
            if (c.indexed)
                list->setItemData(list->count() - 1, true, IndexedFieldRole);
            if (c.unrounded)
                list->setItemData(list->count() - 1, true, UnroundedFieldRole);
            if (i == k && c.valueList != ValueListKind::None)
                w->PopulatePopValues(valueListDisplayText(c.valueList), valueListTagText(c.valueList), i);
        }
    }

    // The sort order of a new table is empty; the loader emptied lstSortFields.
    for (const QString &name : sort.available) {
        auto *item = new QTreeWidgetItem(QStringList{name});
        item->setFlags(listRowFlags());
        w->lstAvailableSortFields->addTopLevelItem(item);
    }
}

} // namespace

void wdwMain::PopulatePopCriteriaSortDisplayFieldNames(const ConnectionDetails &details, const QString &schemaName,
                                                       const QString &tableViewName,
                                                       std::function<void(const Outcome &loaded, int rowCount)> then)
{
    tabQuerySearch->setCurrentIndex(PageCriteria);
    for (QComboBox *list : popCriteriaFieldNames) {
        const QSignalBlocker block(list);
        list->clear();
    }
    // No row keeps a value chosen on the table before: a row whose new
    // field has no value list would hold it out of sight.
    for (QComboBox *list : popValues) {
        const QSignalBlocker block(list);
        list->clear();
    }
    lstAvailableSortFields->clear();
    lstSortFields->clear();
    {
        const QSignalBlocker block(lstDisplayFields);
        lstDisplayFields->clear();
    }
    lstDisplayFields->header()->setSortIndicator(-1, Qt::AscendingOrder);

    // Read on a thread of its own under the status window. Its Stop is there
    // because nothing else bounds the wait: a server that has taken the
    // login may never answer the catalogue's statements.
    readUnderStatusWindow<SearchForm::ColumnCatalogue>(
        this, this, QStringLiteral("Setting up search form."),
        [details, schemaName, tableViewName](const std::shared_ptr<ConnectionInterrupter> &interrupter) {
            return LoadColumnCatalogue(details, schemaName, tableViewName, interrupter);
        },
        [this, then](std::optional<SearchForm::ColumnCatalogue> answer) {
            // Stopped: nothing of it is shown, the form stays empty.
            int rowCount = 0;
            const Outcome loaded =
                answer ? fillSearchForm(*answer, rowCount) : Outcome::failed(ResultCancelled, QString());
            then(loaded, rowCount);
        });
}

Outcome wdwMain::fillSearchForm(const SearchForm::ColumnCatalogue &catalogue, int &rowCount)
{
    if (!catalogue.outcome) {
        // What was read before a failure in the column step stays, unselected.
        addColumns(this, catalogue.fields, std::clamp(catalogue.searchableCount, 0, int(CriteriaRowCount)));
        return catalogue.outcome;
    }

    // Should the table have lost columns between the two steps, only rows
    // with a column of their own are shown.
    const int shown = catalogue.criteriaRowCount();
    addColumns(this, catalogue.fields, shown);

    // Row i starts on the i-th column. Choosing from code is a change of
    // field like the user's, also when the list already shows that entry.
    for (int i = 0; i < shown; ++i) {
        {
            const QSignalBlocker block(popCriteriaFieldNames[i]);
            popCriteriaFieldNames[i]->setCurrentIndex(i);
        }
        popCriteriaFieldNames_Change(i);
    }
    rowCount = shown;

    // Sum, Avg, Min and Max for numeric and currency fields, in columns that
    // the form keeps zero pixels wide.
    const QSignalBlocker block(lstDisplayFields);
    static const char *const aggregates[] = {"Sum", "Avg", "Min", "Max"};
    for (int r = 0; r < lstDisplayFields->topLevelItemCount(); ++r) {
        QTreeWidgetItem *item = lstDisplayFields->topLevelItem(r);
        if (!hasAggregateBoxes(displayRowOf(item)))
            continue;
        for (int c = 2; c <= 5; ++c) {
            item->setText(c, QLatin1String(aggregates[c - 2]));
            item->setCheckState(c, Qt::Unchecked);
        }
    }
    return Outcome::done();
}
