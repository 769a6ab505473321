// A thread's end past QThread::wait(): its thread-local clean-up, made slow
// here as a loaded machine makes it, has run once QtThreadEnd returns.
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <pthread.h>
#include <unistd.h>

#include "qt/misc/qtthreadend.h"

namespace {

std::atomic<int> s_cleanUpMs{0};
std::atomic<bool> s_cleanedUp{false};
pthread_key_t s_key;

void slowCleanUp(void*)
{
    QThread::msleep(s_cleanUpMs.load());
    s_cleanedUp = true;
}

// A running thread with thread-local data whose clean-up takes `ms`; its
// system thread id.
pid_t startWithSlowCleanUp(QThread& thread, int ms)
{
    s_cleanUpMs = ms;
    s_cleanedUp = false;
    thread.start();
    QObject context;
    context.moveToThread(&thread);
    pid_t tid = 0;
    QMetaObject::invokeMethod(&context, [&tid] {
        pthread_setspecific(s_key, &s_key);
        tid = ::gettid();
    }, Qt::BlockingQueuedConnection);
    return tid;
}

bool taskExists(pid_t tid)
{
    return QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(tid));
}

} // namespace

class TstQtThreadEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(pthread_key_create(&s_key, slowCleanUp), 0); }
    void cleanupTestCase() { pthread_key_delete(s_key); }
    void waitsPastTheThreadLocalCleanUp();
    void limitReachedDuringTheCleanUp();
    void threadNotRunning();
    void threadWithoutEventLoop();
};

void TstQtThreadEnd::waitsPastTheThreadLocalCleanUp()
{
    {
        // The fault itself: wait() returns while the clean-up still runs.
        QThread thread;
        const pid_t tid = startWithSlowCleanUp(thread, 400);
        thread.quit();
        QVERIFY(thread.wait(10000));
        QVERIFY(!s_cleanedUp);
        QTRY_VERIFY_WITH_TIMEOUT(!taskExists(tid), 10000);
    }
    QThread thread;
    const pid_t tid = startWithSlowCleanUp(thread, 400);
    QVERIFY(QtThreadEnd::quitAndWait(&thread, 10000));
    QVERIFY(s_cleanedUp);
    QVERIFY(!taskExists(tid));
    QVERIFY(thread.isFinished());
}

void TstQtThreadEnd::limitReachedDuringTheCleanUp()
{
    QThread thread;
    const pid_t tid = startWithSlowCleanUp(thread, 1500);
    QVERIFY(!QtThreadEnd::quitAndWait(&thread, 200));
    QVERIFY(!s_cleanedUp);
    QTRY_VERIFY_WITH_TIMEOUT(!taskExists(tid), 10000);
}

void TstQtThreadEnd::threadNotRunning()
{
    QThread never;
    QVERIFY(QtThreadEnd::quitAndWait(&never, 100));
    QVERIFY(QtThreadEnd::quitAndWait(nullptr, 100));
}

// A thread that only runs a function (no event loop to ask) told its id itself.
void TstQtThreadEnd::threadWithoutEventLoop()
{
    s_cleanUpMs = 400;
    s_cleanedUp = false;
    std::atomic<pid_t> tid{0};
    std::unique_ptr<QThread> thread(QThread::create([&tid] {
        pthread_setspecific(s_key, &s_key);
        tid = ::gettid();
    }));
    thread->start();
    QTRY_VERIFY(tid.load() != 0);
    QVERIFY(QtThreadEnd::wait(thread.get(), tid.load(), 10000));
    QVERIFY(s_cleanedUp);
    QVERIFY(!taskExists(tid.load()));
}

QTEST_GUILESS_MAIN(TstQtThreadEnd)
#include "tst_qtthreadend.moc"
