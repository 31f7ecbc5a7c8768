/*
 * Turns a failed Outcome into the words a window shows, and shows them in a modal box through the
 * Seams message routine. FailureText picks the text; ShowFailure shows it and reports which kind
 * of text it showed. Both skip outcomes that are done or cancelled.
 */
#include "modCommon.h"

#include "ui/Seams.h"

void modCommon::ShowMessage(const QString &message, int icon, const QString &title, QWidget *parent)
{
    Seams::message(message, icon, title, parent);
}

namespace {

// A cancel counts like success here, so a user who backs out never sees a box.
bool nothingToShow(const Outcome &outcome)
{
    return outcome.ok() || outcome.code == ResultCancelled;
}

// A failure whose own text is empty (a client library that gave none) is
// worded by the window's sentence: never an empty box.
bool showsOwnText(const Outcome &outcome, modCommon::Wording wording)
{
    return (wording == modCommon::Wording::OwnText
            || (wording == modCommon::Wording::OwnTextWhenNotConnected && outcome.code == ResultNotConnected))
        && !outcome.text.trimmed().isEmpty();
}

} // namespace

QString modCommon::FailureText(const Outcome &outcome, const FailureMessage &message)
{
    if (nothingToShow(outcome))
        return QString();
    if (showsOwnText(outcome, message.wording))
        return outcome.text;
    // The not-created sentence replaces the usual one only for ResultNotCreated, and only when the
    // window gave one.
    const QString &sentence = outcome.code == ResultNotCreated && !message.notCreatedSentence.isEmpty()
        ? message.notCreatedSentence
        : message.sentence;
    // With no sentence either, the outcome's own text is used, or a generic line when that is
    // blank too.
    if (sentence.isEmpty())
        return outcome.text.trimmed().isEmpty() ? QStringLiteral("An error occurred.") : outcome.text;
    // For example, the sentence "Could not save." and the cause "disk full" give "Could not
    // save.\ndisk full".
    if (message.wording == Wording::SentenceThenCause && !outcome.text.isEmpty())
        return sentence + QLatin1Char('\n') + outcome.text;
    return sentence;
}

modCommon::Shown modCommon::ShowFailure(const Outcome &outcome, const FailureMessage &message, QWidget *parent)
{
    if (nothingToShow(outcome))
        return Shown::Nothing;
    ShowMessage(FailureText(outcome, message), IconCaution, QStringLiteral("Error"), parent);
    // Repeats the test FailureText made, so the answer matches the text that was actually shown.
    return showsOwnText(outcome, message.wording) ? Shown::OwnText : Shown::Sentence;
}
