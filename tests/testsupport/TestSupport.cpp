/*
 * Backs the window tests' helpers: a recorder that swaps the message seam for a list append and
 * restores the previous seam on destruction, a wait for the status window's waits to end, and a
 * message-shape check.
 */
#include "TestSupport.h"

#include "ui/Seams.h"
#include "ui/WaitState.h"

#include <QtTest>

namespace TestSupport {

MessageRecorder::MessageRecorder() : m_previous(Seams::message)
{
    Seams::message = [this](const QString &message, int icon, const QString &title, QWidget *parent) {
        messages.append({message, icon, title, parent});
    };
}

MessageRecorder::~MessageRecorder()
{
    Seams::message = m_previous;
}

bool waitsEnd(int ms)
{
    return QTest::qWaitFor([] { return !WaitState::running(); }, ms);
}

bool sentenceThenCause(const QString &message, const QString &sentence, const QString &cause)
{
    return message.startsWith(sentence + QLatin1Char('\n')) && message.mid(sentence.size() + 1).contains(cause);
}

} // namespace TestSupport
