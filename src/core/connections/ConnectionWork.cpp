#include "ConnectionWork.h"

#include "platform/BackgroundThreads.h"
#include "platform/ConnectionInterrupter.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

// What the window's side and the work share; the work holds it to its end,
// also after the window let it go.
struct ConnectionWorkState {
    const std::shared_ptr<ConnectionInterrupter> interrupter = ConnectionInterrupter::create();

    QMutex mutex;
    QWaitCondition released;
    // Told of the answer; cleared when the window lets the work go.
    ConnectionWork *receiver = nullptr;
    bool answered = false;
    bool letGo = false;
};

const std::shared_ptr<ConnectionInterrupter> &ConnectionWork::Worker::interrupter() const
{
    return m_state->interrupter;
}

bool ConnectionWork::Worker::stopped() const
{
    return m_state->interrupter->isInterrupted();
}

void ConnectionWork::Worker::answer()
{
    QMutexLocker lock(&m_state->mutex);
    if (m_state->answered)
        return;
    m_state->answered = true;
    // Posted under the lock: the receiver cannot go meanwhile, and a posted
    // call dies with it.
    if (ConnectionWork *receiver = m_state->receiver)
        QMetaObject::invokeMethod(receiver, &ConnectionWork::takeAnswer, Qt::QueuedConnection);
}

void ConnectionWork::Worker::holdUntilReleased()
{
    QMutexLocker lock(&m_state->mutex);
    while (!m_state->letGo && !stopped())
        m_state->released.wait(&m_state->mutex, QDeadlineTimer(ConnectionInterrupter::RepeatMilliseconds));
}

ConnectionWork::ConnectionWork(Work work, QObject *parent)
    : QObject(parent), m_state(std::make_shared<ConnectionWorkState>()), m_work(std::move(work))
{
    m_state->receiver = this;
}

ConnectionWork::~ConnectionWork()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
        m_state->letGo = true;
        m_state->released.wakeAll();
    }
    // An answered work ends at once now; a stopped one may still be in its
    // connect. Neither is waited for here.
    if (m_thread && !m_thread->wait(QDeadlineTimer(0)))
        BackgroundThreads::adopt(std::move(m_thread));
}

bool ConnectionWork::start()
{
    if (m_thread)
        return true;
    m_thread.reset(QThread::create([state = m_state, work = std::move(m_work)] {
        Worker worker(state);
        try {
            work(worker);
        } catch (...) {
            // The work's own answer says what failed; nothing more is known.
        }
        worker.answer();
    }));
    m_thread->setObjectName(QString::fromLatin1(ThreadName));
    if (!BackgroundThreads::start(*m_thread)) {
        // No thread could be had: the work has not run.
        m_thread.reset();
        return false;
    }
    return true;
}

void ConnectionWork::stop()
{
    if (m_answered || m_stopped)
        return;
    m_stopped = true;
    m_state->interrupter->interrupt();
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->receiver = nullptr;
        m_state->released.wakeAll();
    }
    emit ended();
}

QString ConnectionWork::noThreadText()
{
    return QStringLiteral("No thread could be started for the connection.");
}

void ConnectionWork::takeAnswer()
{
    if (m_answered || m_stopped)
        return;
    m_answered = true;
    emit ended();
}
