#pragma once
#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ConnectionInterrupter;
class QThread;
struct ConnectionWorkState;

// Work that connects to a database and uses the connection (a login, a
// catalog listing), run on a thread of its own: a login to a server that
// never answers, or a name server that never answers, would hold the
// window's thread for the whole login timeout. The window waits for the
// work's answer with its event loop running, and Stop ends that wait at
// once. A Qt connection belongs to the thread that opened it, so whatever
// runs on the connection runs in the work, which hands back what it read.
//
// After a Stop the work is told to end (its connect's lookup and its
// statement are interrupted) and its answer is dropped; a client library
// stuck in its connect still ends it within its own bound (the login
// timeout). The thread is then handed to BackgroundThreads, so that the
// program's exit waits for it.
class ConnectionWork : public QObject {
    Q_OBJECT
public:
    // What the work is given, on its thread.
    class Worker {
    public:
        // Every connection the work makes is made with it (see
        // ConnectionRecipe::open): a Stop interrupts the connect's lookup,
        // the statement, and what the connection does next.
        const std::shared_ptr<ConnectionInterrupter> &interrupter() const;
        bool stopped() const;
        // The answer is ready: the window's wait ends now. What the work
        // still holds (a proven connection) it may keep until the window
        // lets it go (see holdUntilReleased()).
        void answer();
        // Waits until the window has let the work go (this object has been
        // destroyed) or stopped it.
        void holdUntilReleased();

    private:
        friend class ConnectionWork;
        explicit Worker(std::shared_ptr<ConnectionWorkState> state) : m_state(std::move(state)) {}
        std::shared_ptr<ConnectionWorkState> m_state;
    };
    // Runs on the work's thread; what it answers it leaves where the caller
    // reads it once run() has answered Answered. Its answer is given when it
    // returns, if not before.
    using Work = std::function<void(Worker &worker)>;

    explicit ConnectionWork(Work work, QObject *parent = nullptr);
    // Lets the work go (see Worker::holdUntilReleased()). Never waits: a
    // thread that has not ended goes to BackgroundThreads.
    ~ConnectionWork() override;
    ConnectionWork(const ConnectionWork &) = delete;
    ConnectionWork &operator=(const ConnectionWork &) = delete;

    enum class End {
        Answered, // the work's answer is there
        Stopped,  // stop() came first: nothing of the work's is to be shown
        NoThread, // no thread could be had; the work has not run
    };
    // Starts the work and waits for its answer, with the event loop running
    // (user input included: the caller's status window, modal, takes it,
    // so that its Stop can end the wait). Once only.
    End run(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Ends the wait of run() at once, and tells the work to end.
    void stop();

    // What a work that could not start says of it.
    static QString noThreadText();

    // The work's thread's name, as debuggers and the system show it.
    static constexpr char ThreadName[] = "palomir connect";

signals:
    // The work has answered, or stop() came; run() returns.
    void ended();

private:
    void takeAnswer();

    std::shared_ptr<ConnectionWorkState> m_state;
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    bool m_answered = false;
    bool m_stopped = false;
};
