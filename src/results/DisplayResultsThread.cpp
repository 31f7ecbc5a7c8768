#include "DisplayResultsThread.h"

DisplayResultsThread::DisplayResultsThread(QObject *parent) : QObject(parent) {}

DisplayResultsThread::~DisplayResultsThread() = default;

void DisplayResultsThread::Terminate()
{
    m_stop.store(true);
}
