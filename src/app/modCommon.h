#pragma once
#include "platform/Outcome.h"

#include <QString>

class QWidget;

// Shared routines. Other subsystems add their own functions to this namespace
// in their own headers (the saved-connection store, the browse-list helper).
namespace modCommon {

inline constexpr int IconNote = 0;
inline constexpr int IconCaution = 1;

// Shows a message box, modal within parent, and returns once it is dismissed.
void ShowMessage(const QString &message, int icon, const QString &title, QWidget *parent);

// How a window words a failed operation.
enum class Wording {
    // The window's sentence alone.
    Sentence,
    // The window's sentence, then the cause the core gives on a line of its
    // own (nothing more when it gives none).
    SentenceThenCause,
    // A connection that did not open (or the settings file that did not):
    // the driver's (or the file's) own text alone; any other failure: the
    // window's sentence.
    OwnTextWhenNotConnected,
    // The core's own text alone, whatever failed.
    OwnText,
};

// A window's message for a failed operation.
struct FailureMessage {
    Wording wording = Wording::Sentence;
    QString sentence;
    // Said in place of sentence when the file asked for was not created,
    // where the window has a sentence of its own for that.
    QString notCreatedSentence = QString();
};

// What a window shows for outcome: nothing when it is done or the user
// cancelled, else the message as its wording says. An own text that is
// empty gives way to the sentence, so a failure is never shown without
// words.
QString FailureText(const Outcome &outcome, const FailureMessage &message);

// Which of its texts ShowFailure showed.
enum class Shown { Nothing, Sentence, OwnText };
// Shows FailureText, with the caution icon and the title "Error", modal
// within parent, for a failure (nothing for done or cancelled).
Shown ShowFailure(const Outcome &outcome, const FailureMessage &message, QWidget *parent);

} // namespace modCommon
