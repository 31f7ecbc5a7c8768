/*
 * Decides which value controls a criteria row shows for a given column tag, operator and source of
 * the change. DisplayValueFields runs a fixed chain of operator and tag-group tests, appending
 * ShownValueControl entries and, in the calendar and distinct-values cases, the button's caption
 * and help tag. Its two flags depend only on the source. startingValueControls applies it to the
 * first operator of a tag. valueControlName gives each control's widget name, and
 * valueControlsHideOrder lists the controls.
 */
#include "ValueControls.h"

#include "core/searchform/ColumnTypes.h"
#include "core/searchform/CriteriaOperators.h"

namespace SearchForm {

QString valueControlName(ValueControl control)
{
    switch (control) {
    case ValueControl::TxtLower: return QStringLiteral("txtValueLowerRange");
    case ValueControl::DtcLower: return QStringLiteral("dtcValueLowerRange");
    case ValueControl::UdaLower: return QStringLiteral("udaLowerRange");
    case ValueControl::LblAnd: return QStringLiteral("lblAnd");
    case ValueControl::TxtUpper: return QStringLiteral("txtValueUpperRange");
    case ValueControl::DtcUpper: return QStringLiteral("dtcValueUpperRange");
    case ValueControl::UdaUpper: return QStringLiteral("udaUpperRange");
    case ValueControl::PopValues: return QStringLiteral("popValues");
    case ValueControl::Button: return QStringLiteral("cmdShowValuesCalendar");
    }
    // Reached only for a value the switch does not name, which gets an empty name.
    return QString();
}

QList<ValueControl> valueControlsHideOrder()
{
    // Lists each of the nine controls that valueControlName names once: the lower-range controls,
    // the label, the upper-range controls, then the value list and the button.
    return {ValueControl::TxtLower, ValueControl::DtcLower, ValueControl::UdaLower,
            ValueControl::LblAnd,   ValueControl::TxtUpper, ValueControl::DtcUpper,
            ValueControl::UdaUpper, ValueControl::PopValues, ValueControl::Button};
}

bool ValueControlsLayout::shows(ValueControl c) const
{
    // A linear search, since DisplayValueFields adds at most six entries.
    for (const ShownValueControl &s : shown)
        if (s.control == c)
            return true;
    return false;
}

namespace {

void withButton(ValueControlsLayout &l, const char *caption, const char *help)
{
    l.buttonCaption = QLatin1String(caption);
    l.buttonHelpTag = QLatin1String(help);
    // The button entry goes after whatever controls were appended before it.
    l.shown << ShownValueControl{ValueControl::Button};
}

void singleDate(ValueControlsLayout &l)
{
    l.shown << ShownValueControl{ValueControl::DtcLower, 585, 100} << ShownValueControl{ValueControl::UdaLower, 688};
}

} // namespace

ValueControlsLayout DisplayValueFields(ColumnTypeTag tag, const QString &op, const QString &source)
{
    ValueControlsLayout l;
    // Dates are set to today for every source except an operator change, and the value texts are
    // emptied only when the criteria field changed.
    l.setDatesToToday = source != QLatin1String(kSourceOperator);
    l.emptyValueTexts = source == QLatin1String(kSourceCriteriaField);

    const TagGroup group = tagGroup(tag);
    const bool date = group == TagGroup::Date;
    const bool isOrIsNot = op == QLatin1String("is") || op == QLatin1String("is not");

    // Tested in this order: for "is", "is not" and "is between" a date tag decides first.
    if (isOrIsNot && date) {
        singleDate(l);
        withButton(l, kCalendarCaption, kCalendarHelp);
    } else if (op == QLatin1String("is") && group == TagGroup::Boolean) {
        // A Boolean "is" picks True or False from the list, while a Boolean "is not" falls to the
        // next branch and gets a text field.
        l.shown << ShownValueControl{ValueControl::PopValues, 585, 280};
    } else if (isOrIsNot) {
        l.shown << ShownValueControl{ValueControl::TxtLower, kKeep, 280};
        // The distinct-values button appears only when offersShowValues allows it, that is for
        // Text or Numeric operator sets.
        if (offersShowValues(tag))
            withButton(l, kShowValuesCaption, kShowValuesHelp);
    } else if ((op == QLatin1String("contains") || op == QLatin1String("starts with")
                || op == QLatin1String("ends with"))
               && group == TagGroup::Text) {
        // These matches show a field only for the Text group, and any other group falls through
        // and shows nothing.
        l.shown << ShownValueControl{ValueControl::TxtLower, kKeep, 280};
    } else if ((op == QLatin1String(">") || op == QLatin1String(">=") || op == QLatin1String("<")
                || op == QLatin1String("<="))
               && group == TagGroup::Numeric) {
        // Comparisons show a field only for the Numeric group.
        l.shown << ShownValueControl{ValueControl::TxtLower, kKeep, 280};
    } else if ((op == QLatin1String("is before") || op == QLatin1String("is after")) && date) {
        singleDate(l);
        withButton(l, kCalendarCaption, kCalendarHelp);
    } else if (op == QLatin1String("is between") && date) {
        singleDate(l);
        l.shown << ShownValueControl{ValueControl::LblAnd, 713} << ShownValueControl{ValueControl::DtcUpper, 745, 100}
                << ShownValueControl{ValueControl::UdaUpper, 848};
        withButton(l, kCalendarCaption, kCalendarHelp);
    } else if (op == QLatin1String("is between")) {
        // Every "is between" that is not on a date gets two text fields, the lower and upper texts
        // that the numeric check reads.
        l.shown << ShownValueControl{ValueControl::TxtLower, kKeep, 120} << ShownValueControl{ValueControl::LblAnd, 713}
                << ShownValueControl{ValueControl::TxtUpper, 745, 120};
    } else if (op == QLatin1String("is within") && date) {
        l.shown << ShownValueControl{ValueControl::PopValues, 585, 280};
        // "is within" picks a period from the list, and the first period is selected.
        l.selectFirstPeriod = true;
    }
    // Everything else ("is any date", "is today", "is empty", no operator, ...) shows nothing.
    return l;
}

ValueControlsLayout startingValueControls(ColumnTypeTag tag)
{
    // Uses the first operator of the tag with the operator source, so dates are not set to today.
    return DisplayValueFields(tag, operatorsForTag(tag).value(0), QLatin1String(kSourceOperator));
}

} // namespace SearchForm
