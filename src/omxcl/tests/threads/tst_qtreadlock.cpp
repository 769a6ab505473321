// A read lock handed on by value: held from its making through every move
// until its last owner lets it go, once.
#include <QReadWriteLock>
#include <QTest>
#include <utility>
#include <vector>

#include "data/qt/qtreadlock.h"

namespace {

QtReadLock takeLock(QReadWriteLock& lock)
{
    return QtReadLock(&lock);
}

bool writable(QReadWriteLock& lock)
{
    if (!lock.tryLockForWrite())
        return false;
    lock.unlock();
    return true;
}

} // namespace

class tst_QtReadLock : public QObject
{
    Q_OBJECT

private slots:
    void heldUntilItsLastOwnerLetsGo()
    {
        QReadWriteLock lock;
        {
            QtReadLock first = takeLock(lock);
            QVERIFY(first);
            QVERIFY(!writable(lock));
            QtReadLock second = std::move(first);
            QVERIFY(!first);
            QVERIFY(second);
            QVERIFY(!writable(lock));
            // The moved-from one lets go of nothing.
            first.reset();
            QVERIFY(!writable(lock));
            std::vector<QtReadLock> kept;
            kept.push_back(std::move(second));
            kept.reserve(64);
            QVERIFY(!writable(lock));
            kept.clear();
            QVERIFY(writable(lock));
        }
        QVERIFY(writable(lock));
    }

    void assignedOverAHeldOneLetsThatOneGo()
    {
        QReadWriteLock a, b;
        QtReadLock held(&a);
        held = QtReadLock(&b);
        QVERIFY(writable(a));
        QVERIFY(!writable(b));
        held = QtReadLock();
        QVERIFY(!held);
        QVERIFY(writable(b));
        // Two readers of one lock, each let go once.
        QtReadLock one(&a), two(&a);
        one = std::move(two);
        QVERIFY(!writable(a));
        one.reset();
        one.reset();
        QVERIFY(writable(a));
    }
};

QTEST_GUILESS_MAIN(tst_QtReadLock)
#include "tst_qtreadlock.moc"
