// The search form read into one plain value, and the checks made on it
// before a search.
#include "mainwindow/wdwMain.h"

#include "app/modCommon.h"
#include "datefield/DateFieldZRN.h"
#include "core/searchform/SearchChecks.h"
#include "ui/SearchFormLists.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

FormState wdwMain::CurrentFormState() const
{
    FormState state;
    state.kind = DatabaseType();
    state.schemaName = m_selection.schema;
    state.tableViewName = m_selection.tableView;
    state.matchAll = rdoMatch[0]->isChecked();
    for (int r = 0; r < CriteriaRowCount; ++r) {
        CriteriaRowState row;
        row.index = r;
        // A row takes part while its field list is shown, whichever page is in front.
        row.visible = !popCriteriaFieldNames[r]->isHidden();
        row.field = popCriteriaFieldNames[r]->currentText();
        const QComboBox *fields = popCriteriaFieldNames[r];
        row.typeTag = SearchForm::chosenFieldTypeTag(fields);
        row.untyped = fields->currentIndex() >= 0 && fields->currentData(SearchForm::UntypedFieldRole).toBool();
        row.singlePrecision = fields->currentIndex() >= 0 && fields->currentData(SearchForm::SinglePrecisionFieldRole).toBool();
        row.shownDigits = fields->currentIndex() < 0 ? 0 : fields->currentData(SearchForm::ShownDigitsFieldRole).toInt();
        // The scale of a double(M,D), which may be 0.
        const QVariant scale = fields->currentIndex() < 0 ? QVariant() : fields->currentData(SearchForm::AtScaleFieldRole);
        row.atScale = scale.isValid();
        row.scale = scale.toInt();
        row.indexed = fields->currentIndex() >= 0 && fields->currentData(SearchForm::IndexedFieldRole).toBool();
        row.unrounded = fields->currentIndex() >= 0 && fields->currentData(SearchForm::UnroundedFieldRole).toBool();
        row.op = popOperators[r]->currentText();
        row.lowerText = txtValueLowerRange[r]->text();
        row.upperText = txtValueUpperRange[r]->text();
        row.lowerDate = dtcValueLowerRange[r]->GetCurrentDate();
        row.upperDate = dtcValueUpperRange[r]->GetCurrentDate();
        // A value list out of sight holds nothing the user chose for this row
        // as it stands (a True left from an earlier field or table).
        if (!popValues[r]->isHidden()) {
            row.valueText = popValues[r]->currentText();
            row.valueTag = popValues[r]->currentIndex() < 0 ? QString() : popValues[r]->currentData().toString();
        }
        state.rows << row;
    }
    for (int r = 0; r < lstDisplayFields->topLevelItemCount(); ++r)
        state.display << SearchForm::displayRowOf(lstDisplayFields->topLevelItem(r));
    for (int r = 0; r < lstSortFields->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = lstSortFields->topLevelItem(r);
        state.sort << SortFieldState{item->text(0), item->text(1)};
    }
    return state;
}

int wdwMain::ValidateCriteriaDisplaySortOrder()
{
    return ValidateCriteriaDisplaySortOrder(CurrentFormState());
}

int wdwMain::ValidateCriteriaDisplaySortOrder(const FormState &form)
{
    // Each message is acknowledged before the next; the form itself is left as it is.
    const SearchForm::SearchCheckResult checked = SearchForm::ValidateCriteriaDisplaySortOrder(form);
    for (const SearchForm::SearchCheckMessage &m : checked.messages)
        modCommon::ShowMessage(m.text, m.icon, m.title, this);
    return checked.result;
}
