// The registry of threads let go: a thread is taken over while it runs and
// goes once it has ended, also when it ends slowly. Qt already calls a
// thread finished while it still runs the slots on its finished signal, and
// destroying it then waits for them; the registry's own slot there takes the
// registry's lock.
#include "platform/BackgroundThreads.h"

#include <QAtomicInteger>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace {

// A thread that runs until go is released, then spends slotMs in a slot on
// its finished signal, as a slow receiver would; destroyed counts its end.
std::unique_ptr<QThread> slowFinisher(QSemaphore &go, QSemaphore &inFinish, int slotMs,
                                      QAtomicInteger<int> &destroyed)
{
    std::unique_ptr<QThread> t(QThread::create([&go] { go.acquire(); }));
    QObject::connect(t.get(), &QThread::finished, t.get(), [&inFinish, slotMs] {
        inFinish.release();
        QThread::msleep(static_cast<unsigned long>(slotMs));
    }, Qt::DirectConnection);
    QObject::connect(t.get(), &QObject::destroyed, [&destroyed] { destroyed.ref(); });
    return t;
}

// A library's thread-exit routine, as a client library's TLS library has
// one to free its per-thread state: it runs after the thread told its end,
// and slowly here.
std::atomic<bool> exitRoutineDone{false};

void slowExitRoutine(void *)
{
    QThread::msleep(300);
    exitRoutineDone.store(true);
}

void useLibrary()
{
    static pthread_key_t key = [] {
        pthread_key_t k;
        pthread_key_create(&k, slowExitRoutine);
        return k;
    }();
    pthread_setspecific(key, &key);
}

} // namespace

class TestThreadRegistry : public QObject {
    Q_OBJECT
private slots:
    void threadsEndingSlowlyAreDroppedWithoutDeadlock_data();
    void threadsEndingSlowlyAreDroppedWithoutDeadlock();
    void waitOutlastsThreadExitRoutines_data();
    void waitOutlastsThreadExitRoutines();
};

void TestThreadRegistry::waitOutlastsThreadExitRoutines_data()
{
    QTest::addColumn<bool>("ownThread");
    QTest::newRow("work on a thread of its own") << false;
    QTest::newRow("a thread its owner waited for") << true;
}

// The wait at exit ends only once the threads' exit routines have run: the
// exit routines of the process shut those libraries down (a thread whose
// routine ran after that leaked its library's state).
void TestThreadRegistry::waitOutlastsThreadExitRoutines()
{
    QFETCH(bool, ownThread);
    exitRoutineDone.store(false);
    std::unique_ptr<QThread> thread;
    if (ownThread) {
        thread.reset(QThread::create(useLibrary));
        QVERIFY(BackgroundThreads::start(*thread));
        QVERIFY(thread->wait(5000));
    } else {
        QVERIFY(BackgroundThreads::start(useLibrary));
    }
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(5000)));
    QVERIFY(exitRoutineDone.load());
}

void TestThreadRegistry::threadsEndingSlowlyAreDroppedWithoutDeadlock_data()
{
    QTest::addColumn<int>("slotMs");
    QTest::addColumn<int>("rounds");
    // A slow slot holds every thread in its finish while the registry is
    // asked; quick ones, many times over, meet it there now and then.
    QTest::newRow("slot of 200 ms") << 200 << 9;
    QTest::newRow("no slot time") << 0 << 600;
}

// Each round lets a thread go, and while it is in its finish asks the
// registry in one of the ways the program does: how many run (a window's
// poll), the next worker let go, the wait at exit.
void TestThreadRegistry::threadsEndingSlowlyAreDroppedWithoutDeadlock()
{
    QFETCH(int, slotMs);
    QFETCH(int, rounds);
    QVERIFY(BackgroundThreads::waitForAll(QDeadlineTimer(5000)));

    QAtomicInteger<int> destroyed = 0;
    QAtomicInteger<int> adopted = 0;
    QAtomicInteger<int> failedRound = 0;
    QAtomicInteger<int> roundsDone = 0;
    QSemaphore ended;
    // Outlive every round: a round's threads may touch them as they end.
    QSemaphore go, inFinish, nextGo, nextInFinish;
    // On a thread of its own: a deadlock fails the test instead of hanging it.
    std::thread([&] {
        for (int round = 1; round <= rounds; ++round) {
            std::unique_ptr<QThread> t = slowFinisher(go, inFinish, slotMs, destroyed);
            t->start();
            BackgroundThreads::adopt(std::move(t));
            adopted.ref();
            go.release();
            inFinish.acquire();
            switch (round % 3) {
            case 0:
                while (BackgroundThreads::running() > 0)
                    QThread::msleep(1);
                break;
            case 1: {
                std::unique_ptr<QThread> next = slowFinisher(nextGo, nextInFinish, 0, destroyed);
                next->start();
                BackgroundThreads::adopt(std::move(next));
                adopted.ref();
                nextGo.release();
                break;
            }
            default:
                break;
            }
            if (!BackgroundThreads::waitForAll(QDeadlineTimer(10000)) || BackgroundThreads::running() != 0) {
                failedRound.storeRelaxed(round);
                break;
            }
            roundsDone.ref();
        }
        ended.release();
    }).detach();

    // A deadlock stops the rounds; a loaded machine only slows them. A round
    // takes milliseconds, or its slot's time, and fails by itself after 10 s.
    for (int done = 0; !ended.tryAcquire(1, 20000); done = roundsDone.loadRelaxed()) {
        if (roundsDone.loadRelaxed() == done) {
            std::fprintf(stderr, "FAIL: the thread registry deadlocked with a thread in its finish\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    QCOMPARE(failedRound.loadRelaxed(), 0);
    // Ended threads are destroyed, not left behind.
    QCOMPARE(destroyed.loadRelaxed(), adopted.loadRelaxed());
}

QTEST_GUILESS_MAIN(TestThreadRegistry)
#include "tst_thread_registry.moc"
