// The criteria rows of the main window's search form: operator and value
// lists, the value controls that each operator needs, the rows' arrows and
// buttons, Reset Form, and showing and hiding the whole form.
#include "mainwindow/wdwMain.h"

#include "datefield/DateFieldZRN.h"
#include "datefield/wdwCalendar.h"
#include "ui/UpDownArrows.h"
#include "results/wdwShowValues.h"
#include "core/searchform/ColumnTypes.h"
#include "core/searchform/CriteriaOperators.h"
#include "core/searchform/ValueControls.h"
#include "ui/SearchFormLists.h"
#include "ui/WaitState.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

using namespace SearchForm;

namespace {

QWidget *valueControl(wdwMain *w, ValueControl control, int row)
{
    switch (control) {
    case ValueControl::TxtLower: return w->txtValueLowerRange[row];
    case ValueControl::DtcLower: return w->dtcValueLowerRange[row];
    case ValueControl::UdaLower: return w->udaLowerRange[row];
    case ValueControl::LblAnd: return w->lblAnd[row];
    case ValueControl::TxtUpper: return w->txtValueUpperRange[row];
    case ValueControl::DtcUpper: return w->dtcValueUpperRange[row];
    case ValueControl::UdaUpper: return w->udaUpperRange[row];
    case ValueControl::PopValues: return w->popValues[row];
    case ValueControl::Button: return w->cmdShowValuesCalendar[row];
    }
    return nullptr;
}

// A hidden field would take the keys typed next, out of the user's sight,
// into a value that the checks and the query still read; it gets no focus.
void focusIfShown(QWidget *field)
{
    if (!field->isHidden())
        field->setFocus();
}

// Places and shows the controls of an arrangement, in its order.
void showValueControls(wdwMain *w, int row, const ValueControlsLayout &layout)
{
    for (const ShownValueControl &s : layout.shown) {
        QWidget *c = valueControl(w, s.control, row);
        if (s.left != kKeep)
            c->move(s.left, c->y());
        if (s.width != kKeep)
            c->resize(s.width, c->height());
        if (s.control == ValueControl::Button) {
            w->cmdShowValuesCalendar[row]->setText(layout.buttonCaption);
            c->setToolTip(layout.buttonHelpTag);
        }
        if (s.control == ValueControl::PopValues && layout.selectFirstPeriod && w->popValues[row]->count() > 1)
            w->popValues[row]->setCurrentIndex(1);
        c->show();
    }
}

} // namespace

void wdwMain::PopulatePopOperators(int index, bool)
{
    QComboBox *ops = popOperators[index];
    {
        const QSignalBlocker block(ops);
        ops->clear();
        for (const QString &op : operatorsForTag(chosenFieldTypeTag(popCriteriaFieldNames[index]))) {
            if (isOperatorSeparator(op))
                ops->insertSeparator(ops->count());
            else
                ops->addItem(op);
        }
        ops->setCurrentIndex(0);
    }
    // Choosing the first operator is a change of operator, as the user's choice is.
    popOperators_Change(index);
}

void wdwMain::PopulatePopValues(const QString &displayList, const QString &tagList, int index)
{
    QComboBox *values = popValues[index];
    const QSignalBlocker block(values);
    values->clear();
    for (const ValueListEntry &e : valueListEntries(displayList, tagList))
        values->addItem(e.text, e.hasTag ? QVariant(e.tag) : QVariant());
    values->setCurrentIndex(0);
}

void wdwMain::DisplayValueFields(int index, const QString &source)
{
    const ValueControlsLayout layout = SearchForm::DisplayValueFields(
        chosenFieldTypeTag(popCriteriaFieldNames[index]), popOperators[index]->currentText(), source);
    // The button keeps its caption and help text while hidden.
    for (ValueControl c : valueControlsHideOrder())
        valueControl(this, c, index)->hide();
    if (layout.setDatesToToday) {
        const SimpleDate today = DateFieldZRN::today();
        dtcValueLowerRange[index]->SetCurrentDate(today);
        dtcValueUpperRange[index]->SetCurrentDate(today);
    }
    showValueControls(this, index, layout);
    if (layout.emptyValueTexts) {
        txtValueLowerRange[index]->clear();
        txtValueUpperRange[index]->clear();
    }
}

void wdwMain::popCriteriaFieldNames_Change(int index)
{
    PopulatePopOperators(index, false);
    const ColumnTypeTag tag = chosenFieldTypeTag(popCriteriaFieldNames[index]);
    const ValueListKind kind = valueListForTypeName(columnTypeName(tag));
    if (kind != ValueListKind::None)
        PopulatePopValues(valueListDisplayText(kind), valueListTagText(kind), index);
    DisplayValueFields(index, QLatin1String(kSourceCriteriaField));
}

bool wdwMain::popCriteriaFieldNames_MouseDown(int index, int, int)
{
    // The list still opens; the focus waits in the row's value field.
    focusIfShown(txtValueLowerRange[index]);
    return false;
}

void wdwMain::popOperators_Change(int index)
{
    DisplayValueFields(index, QLatin1String(kSourceOperator));
}

bool wdwMain::popOperators_MouseDown(int index, int, int)
{
    focusIfShown(txtValueLowerRange[index]);
    return false;
}

void wdwMain::udaLowerRange_Up(int index)
{
    dtcValueLowerRange[index]->Up();
}

void wdwMain::udaLowerRange_Down(int index)
{
    dtcValueLowerRange[index]->Down();
}

void wdwMain::udaUpperRange_Up(int index)
{
    dtcValueUpperRange[index]->Up();
}

void wdwMain::udaUpperRange_Down(int index)
{
    dtcValueUpperRange[index]->Down();
}

void wdwMain::cmdShowValuesCalendar_Action(int index)
{
    ShowValuesCalendarFieldIndex = index;
    // The caption says what the button opens.
    const QString caption = cmdShowValuesCalendar[index]->text();
    if (caption == QLatin1String(kShowValuesCaption)) {
        // The picker appends the values taken to this field.
        focusIfShown(txtValueLowerRange[index]);
        // Shown once its values are listed; a listing that is stopped shows nothing.
        wdwShowValues::instance(showValuesSource())->showOnceListed();
    }
    if (caption == QLatin1String(kCalendarCaption)) {
        // The calendar fills the upper date only when this row shows a range
        // and its upper date field had the focus last.
        if (DateRangeHasFocusIndex != index || dtcValueUpperRange[index]->isHidden()) {
            LowerDateRangeHasFocus = true;
            UpperDateRangeHasFocus = false;
        }
        wdwCalendar *calendar = wdwCalendar::instance();
        calendar->show();
        calendar->activateWindow();
    }
}

ShowValuesSource wdwMain::showValuesSource()
{
    ShowValuesSource source{.window = this, .form = CurrentFormState(), .connection = connectionDetails()};
    // A row that is none leaves the sheet nothing to list or write into.
    const int row = ShowValuesCalendarFieldIndex;
    if (row >= 0 && row < CriteriaRowCount) {
        source.fieldList = popCriteriaFieldNames[row];
        source.valueField = txtValueLowerRange[row];
    }
    return source;
}

void wdwMain::cmdResetCriteria_Action()
{
    for (int r = 0; r < CriteriaRowCount; ++r) {
        if (popCriteriaFieldNames[r]->isHidden())
            continue;
        // The row starts afresh as choosing the table left it, also when its
        // field is already r: a kept True/False or date would otherwise
        // still filter the search of a form that looks reset.
        {
            const QSignalBlocker block(popCriteriaFieldNames[r]);
            popCriteriaFieldNames[r]->setCurrentIndex(r);
        }
        popCriteriaFieldNames_Change(r);
        popOperators[r]->setCurrentIndex(0);
        txtValueLowerRange[r]->clear();
        txtValueUpperRange[r]->clear();
    }
    rdoMatch[0]->setChecked(true);
}

void wdwMain::ShowSearchFields(int rowCount)
{
    rowCount = std::clamp(rowCount, 0, int(CriteriaRowCount));
    for (int r = 0; r < CriteriaRowCount; ++r) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 popCriteriaFieldNames[r], popOperators[r], txtValueLowerRange[r], dtcValueLowerRange[r], lblAnd[r],
                 txtValueUpperRange[r], dtcValueUpperRange[r], popValues[r], cmdShowValuesCalendar[r]})
            w->hide();
    }
    for (int r = 0; r < rowCount; ++r) {
        popCriteriaFieldNames[r]->show();
        popOperators[r]->show();
        // Row r starts on the table's r-th field with that field's first operator.
        showValueControls(this, r, startingValueControls(fieldTypeTag(popCriteriaFieldNames[r], r)));
    }
    for (QRadioButton *option : rdoMatch) {
        option->move(option->x(), matchOptionsTop(rowCount));
        option->show();
    }
    lblInstructions[0]->show();
    cmdResetCriteria->show();
    lblAvailableSortFields->show();
    lblSortFields->show();
    lblSortDirection->show();
    lstAvailableSortFields->show();
    lstAvailableSortFields->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cmdAddSortField->show();
    cmdRemoveSortField->show();
    lstSortFields->show();
    lstSortFields->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lblInstructions[1]->show();
    cmdChangeSortDirection->show();
    lblDisplayFields->show();
    lblDataType->show();
    lstDisplayFields->show();
    lstDisplayFields->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cmdCheckAllDisplayFields->show();
    cmdUncheckAllDisplayFields->show();
    WaitState::setEnabled(cmdSearch, true);
    focusIfShown(txtValueLowerRange[0]);
}

void wdwMain::HideAllSearchFields()
{
    for (int r = 0; r < CriteriaRowCount; ++r) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 popCriteriaFieldNames[r], popOperators[r], txtValueLowerRange[r], dtcValueLowerRange[r],
                 udaLowerRange[r], lblAnd[r], txtValueUpperRange[r], dtcValueUpperRange[r], udaUpperRange[r],
                 popValues[r], cmdShowValuesCalendar[r]})
            w->hide();
    }
    lstAvailableSortFields->hide();
    lstSortFields->hide();
    rdoMatch[0]->setChecked(true);
    rdoMatch[0]->hide();
    rdoMatch[1]->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{lblInstructions[0], lblInstructions[1], lblRecordCount,
                                                      lblInstructions[2], cmdResetCriteria, lblAvailableSortFields,
                                                      lblSortFields, lblSortDirection})
        w->hide();
    lstAvailableSortFields->clear();
    lstAvailableSortFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cmdAddSortField->hide();
    cmdRemoveSortField->hide();
    lstSortFields->clear();
    lstSortFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cmdChangeSortDirection->hide();
    lblDisplayFields->hide();
    lblDataType->hide();
    lstDisplayFields->hide();
    {
        const QSignalBlocker block(lstDisplayFields);
        lstDisplayFields->clear();
    }
    lstDisplayFields->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cmdCheckAllDisplayFields->hide();
    cmdUncheckAllDisplayFields->hide();
    // Hidden and emptied by the search run's own means, which also keep a
    // search that is still finishing out of the list.
    ClearResults();
    WaitState::setEnabled(cmdSearch, false);
    tabQuerySearch->setCurrentIndex(PageCriteria);
}
