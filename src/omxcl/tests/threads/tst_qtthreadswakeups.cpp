// Posts to a busy thread: with the wake-ups folded they cost the poster one
// eventfd write in all, counted by the kernel for the posting thread.
#include <QAbstractEventDispatcher>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <unistd.h>

#include "qt/misc/qtthreadswakeups.h"

namespace {

// The write calls this thread made so far.
qint64 threadWriteCalls()
{
    // The file under task/ counts for this thread alone, so writes of the worker don't show up.
    // Reading it adds no write call.
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(::gettid()));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscw:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

class TstQtThreadsWakeUps : public QObject
{
    Q_OBJECT
private slots:
    void postsToABusyThreadShareOneWake_data();
    void postsToABusyThreadShareOneWake();
};

void TstQtThreadsWakeUps::postsToABusyThreadShareOneWake_data()
{
    QTest::addColumn<bool>("userChoseGLib");
    QTest::newRow("folded") << false;
    QTest::newRow("the user's own value kept") << true;
}

void TstQtThreadsWakeUps::postsToABusyThreadShareOneWake()
{
    QFETCH(bool, userChoseGLib);
    // Set but empty still counts as the user's choice. The check below tells the cases apart: an
    // unset variable must have got a value, an empty one must still be empty.
    if (userChoseGLib)
        qputenv("QT_NO_THREADED_GLIB", "");
    else
        qunsetenv("QT_NO_THREADED_GLIB");
    // Before start(), since a thread picks its event dispatcher when it starts.
    QtThreadsWakeUps::foldInThreadsStartedFromNow();
    QCOMPARE(qEnvironmentVariableIsEmpty("QT_NO_THREADED_GLIB"), userChoseGLib);

    QThread thread;
    thread.start();
    auto* context = new QObject;
    context->moveToThread(&thread);
    QSemaphore started;
    QSemaphore release;
    QMetaObject::invokeMethod(context, [&] {
        // The worker stays inside this call until released, so every post below meets a thread
        // that is not back in its event loop.
        started.release();
        release.acquire();
    }, Qt::QueuedConnection);
    QVERIFY(started.tryAcquire(1, 10000));
    // Asked once the worker runs a queued call, when its dispatcher surely exists.
    const bool glib = QByteArray(QAbstractEventDispatcher::instance(&thread)->metaObject()->className())
                          .contains("Glib");
    if (userChoseGLib && !glib)
        QSKIP("this Qt has no GLib event loop");

    constexpr int Posts = 1000;
    std::vector<int> ran;
    const qint64 before = threadWriteCalls();
    QVERIFY(before >= 0);
    for (int i = 0; i < Posts; ++i)
        QMetaObject::invokeMethod(context, [&ran, i] { ran.push_back(i); }, Qt::QueuedConnection);
    // Taken before the worker is released, so only the posts are counted.
    const qint64 writes = threadWriteCalls() - before;
    release.release();
    // Queued behind all the posts, so its return means they have run and `ran` can be read here.
    QMetaObject::invokeMethod(context, [] {}, Qt::BlockingQueuedConnection);
    // GLib's loop is written to for each post; folded, one write is expected and a second
    // tolerated.
    if (userChoseGLib)
        QVERIFY2(writes >= Posts, qPrintable(QString::number(writes)));
    else
        QVERIFY2(writes <= 2, qPrintable(QString::number(writes)));
    QCOMPARE(int(ran.size()), Posts);
    for (int i = 0; i < Posts; ++i)
        QCOMPARE(ran[i], i);
    // Deleted in the thread it lives in, at the latest as that thread finishes.
    context->deleteLater();
    thread.quit();
    QVERIFY(thread.wait(10000));
}

QTEST_GUILESS_MAIN(TstQtThreadsWakeUps)
#include "tst_qtthreadswakeups.moc"
