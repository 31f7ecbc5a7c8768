#pragma once
#include <QObject>
#include <atomic>

// The results thread of one search: reads the search's rows in the
// background and hands them to the results list. Terminate() asks it to stop.
class DisplayResultsThread : public QObject {
    Q_OBJECT
public:
    explicit DisplayResultsThread(QObject *parent = nullptr);
    ~DisplayResultsThread() override;

    // Asks the fill to stop; rows already shown stay.
    void Terminate();
    bool isTerminating() const { return m_stop.load(); }

private:
    std::atomic<bool> m_stop{false};
};
