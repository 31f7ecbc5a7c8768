#pragma once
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
// window's thread for the whole login timeout. start() returns at once; the
// answer, or a Stop, is told by ended(), and Stop ends the wait at once. A
// Qt connection belongs to the thread that opened it, so whatever runs on
// the connection runs in the work, which hands back what it read.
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
    // reads it once ended() has come and end() is Answered. Its answer is given
    // when it returns, if not before.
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
    // Starts the work on its thread and returns at once. False: no thread
    // could be had, the work has not run and ended() never comes. Once only.
    bool start();
    // Ends the wait at once (ended() is emitted before this returns), and
    // tells the work to end.
    void stop();
    // How the wait ended; Answered until it has.
    End end() const { return m_stopped ? End::Stopped : End::Answered; }
    bool hasEnded() const { return m_answered || m_stopped; }

    // What a work that could not start says of it.
    static QString noThreadText();

    // The work's thread's name, as debuggers and the system show it.
    static constexpr char ThreadName[] = "palomir connect";

signals:
    // The work has answered, or stop() came: once.
    void ended();

private:
    void takeAnswer();

    std::shared_ptr<ConnectionWorkState> m_state;
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    bool m_answered = false;
    bool m_stopped = false;
};
