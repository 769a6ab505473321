/*
 * Three scenarios run in turn, each on a manager newly built by the maker, and report into one
 * ContractCheck. An expectation that fails does not stop the scenario, so the returned text is the
 * first broken rule in scenario order. The first scenario locks and unlocks from one thread while
 * recording the signals, the second branches on the manager's kind, and the third locks from
 * several threads at once.
 */
#include "downloadslocksmanagercontract.h"

#include "contractcheck.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace {
// One entry per lockChanged signal, kept in the order of emission.
struct LockChange
{
    qint64 id;
    bool locked;
    bool seenLockedInside; // the manager's answer when asked from the listener
};

// Lock ids are traced from a new manager: download 5 gets 1, the refused second lock of 5 gets -1,
// and download 6 gets 2, so a refusal must not use up a number.
void checkLockAndUnlock(AbstractDownloadsLocksManager& m, ContractCheck& c)
{
    QList<LockChange> changes;
    // The direct connection runs the lambda inside lock() or unlock(), so isLocked() is asked
    // before that call returns. A manager that emits while holding a non-recursive mutex hangs
    // here. The lambda refers to the local list, so this manager must not be used after the
    // function ends.
    QObject::connect(&m, &AbstractDownloadsLocksManager::lockChanged, &m,
                     [&](qlonglong id, bool locked) { changes.append({id, locked, m.isLocked(id)}); },
                     Qt::DirectConnection);

    const qint64 first = m.lock(5, "move", false);
    c.expect(first == 1, "the first lock id is 1");
    c.expect(m.lock(5, "x", false) == -1, "a locked download cannot be locked again");
    c.expect(m.lock(6, "move", false) == first + 1, "lock ids grow by one per lock");
    c.expect(m.isLocked(5) && m.lockReason(5) == "move", "a lock keeps its reason");
    c.expect(m.lockReason(8).isEmpty(), "an unlocked download has no reason");
    // The ids may come in any order, so they are sorted before the comparison.
    QList<qint64> byReason = m.lockedIds("move");
    std::sort(byReason.begin(), byReason.end());
    c.expect(byReason == QList<qint64>{5, 6}, "lockedIds(reason) lists the ids of exactly that reason");
    c.expect(m.lockedIds("mov").isEmpty(), "reasons are compared exactly");
    c.expect(m.lockedIds().size() == 2, "lockedIds() lists every locked id");
    // The third call passes 2, the valid lock id of download 6, so an id that belongs to another
    // download must fail too.
    c.expect(m.checkLock(5, first, "move") && !m.checkLock(5, first, "x") && !m.checkLock(5, first + 1, "move"),
             "checkLock needs both the lock id and the reason");
    c.expect(m.confirmLock(5, first, "move") && !m.confirmLock(5, first + 7, "move"),
             "the run-time manager confirms as checkLock");

    const int beforeWrongUnlock = int(changes.size());
    c.expect(!m.unlock(5, 99) && m.isLocked(5), "a wrong lock id unlocks nothing");
    c.expect(changes.size() == beforeWrongUnlock, "a refused unlock emits nothing");
    c.expect(m.unlock(5, first) && !m.isLocked(5), "the right lock id unlocks");

    // The three signals are lock 5, lock 6 and unlock 5; the refused calls add none. The size test
    // below keeps the indexing in range when this expectation has failed.
    c.expect(changes.size() == 3, "one lockChanged per lock and per unlock");
    if (changes.size() == 3) {
        c.expect(changes[0].id == 5 && changes[0].locked && changes[1].id == 6 && changes[1].locked &&
                     changes[2].id == 5 && !changes[2].locked,
                 "lockChanged carries the id and the new state");
        c.expect(std::all_of(changes.cbegin(), changes.cend(),
                             [](const LockChange& ch) { return ch.seenLockedInside == ch.locked; }),
                 "a listener of lockChanged already sees the new state");
    }
}

void checkPersistentRequests(AbstractDownloadsLocksManager& m, DownloadsLocksManagerKind kind, ContractCheck& c)
{
    if (kind == DownloadsLocksManagerKind::RunTime) {
        c.expect(m.lock(7, "kept", true) == -1 && !m.isLocked(7), "the run-time manager refuses persistent locks");
        // Download 7 is still unlocked after the refusal above, so the made-up lock id 1 must not
        // matter.
        c.expect(m.unlock(7, 1), "unlocking an unlocked download answers true");
        return;
    }
    const qint64 kept = m.lock(7, "kept", true);
    c.expect(kept > 0 && m.isLocked(7) && m.checkLock(7, kept, "kept"), "the persistent manager grants persistent locks");
    c.expect(m.lock(7, "again", true) == -1 && m.lockReason(7) == "kept",
             "a locked download cannot be locked again, persistent or not");
    c.expect(!m.unlock(8, kept + 100), "a lock id never given out unlocks nothing");
    // The order inside the condition matters: the first unlock releases the lock, and the second
    // one repeats it with the same id and must fail.
    c.expect(m.unlock(7, kept) && !m.isLocked(7) && !m.unlock(7, kept), "a released lock id is unknown afterwards");
}

void checkThreads(AbstractDownloadsLocksManager& m, ContractCheck& c)
{
    // Four threads take 50 locks each on the downloads 1000 to 1199. The ranges do not overlap
    // (thread 1 starts at 1050), so each of the 200 locks must be granted.
    constexpr int threads = 4;
    constexpr int perThread = 50;
    std::mutex mutex;
    QList<qint64> ids;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs. The
        // other captures are references to locals, which stay alive because of the wait below.
        workers << QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const qint64 lockId = m.lock(1000 + t * perThread + i, "t", false);
                // The mutex guards only the list of ids. It is taken after m.lock() returns, so
                // that the calls into the manager can really overlap.
                std::lock_guard guard(mutex);
                ids << lockId;
            }
        });
        workers.last()->start();
    }
    for (QThread* w : workers) {
        // A QThread must not be deleted while it runs. Once all have been waited for, ids can be
        // read without the mutex.
        w->wait();
        delete w;
    }
    // Duplicates collapse in the set, so 200 entries mean 200 different values. A single -1 would
    // still count as one of them and is therefore excluded separately.
    const QSet<qint64> distinct(ids.cbegin(), ids.cend());
    c.expect(distinct.size() == threads * perThread && !distinct.contains(-1),
             "locks taken from several threads get distinct ids");
    c.expect(m.lockedIds("t").size() == threads * perThread, "no lock is lost between threads");
}
}

// The scenarios need separate managers because the first expects lock id 1 and counts all signals
// from the start.
QString checkDownloadsLocksManagerContract(const DownloadsLocksManagerMaker& make, DownloadsLocksManagerKind kind)
{
    ContractCheck c;
    if (auto m = make())
        checkLockAndUnlock(*m, c);
    if (auto m = make())
        checkPersistentRequests(*m, kind, c);
    if (auto m = make())
        checkThreads(*m, c);
    return c.result();
}
