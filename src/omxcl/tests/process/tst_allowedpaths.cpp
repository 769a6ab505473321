/*
 * Tests how a path grant is shared between process objects, kept for a while after its last user
 * is gone, and then revoked. A recording backend notes grants and revokes as text and can be told
 * to refuse a path. The manager reads the time through a function that returns a field of the
 * test, so tests move the clock by hand and call cleanupCache themselves instead of waiting for
 * the timer. Backend, clock and manager are set up anew before each test.
 */
#include "qt/process/abstractallowedpathsbackend.h"
#include "qt/process/qtlinuxappcontainerprocessallowedpathsmgr.h"

#include <QTest>
#include <QTimer>

namespace {

struct RecordingBackend : AbstractAllowedPathsBackend
{
    QStringList calls;
    QSet<QString> refused;
    bool grant(const QString& path, quint32 mask) override
    {
        // Noted before the refusal check, so refused grants are listed too. The mask is written in
        // hex without a prefix.
        calls << QString("grant %1 %2").arg(path).arg(mask, 0, 16);
        return !refused.contains(path);
    }
    void revoke(const QString& path) override { calls << "revoke " + path; }
};

// The masks combine to a0000000 and c0000000, the forms seen in the recorded calls.
constexpr quint32 kRX = 0x80000000u | 0x20000000u;
constexpr quint32 kRW = 0x80000000u | 0x40000000u;

} // namespace

class TestAllowedPaths : public QObject
{
    Q_OBJECT
private:
    QSharedPointer<RecordingBackend> backend;
    qint64 now = 0;
    std::unique_ptr<QtLinuxAppContainerProcessAllowedPathsMgr> mgr;

    QTimer* cleanupTimer() { return mgr->findChild<QTimer*>(); }

private slots:
    void init()
    {
        backend = QSharedPointer<RecordingBackend>::create();
        now = 1000;
        // The lambda reads now at each call, so a later change to the field is seen by the manager
        // at once.
        mgr = std::make_unique<QtLinuxAppContainerProcessAllowedPathsMgr>(backend, nullptr, [this] { return now; });
    }

    void sharedGrantIsRevokedOnlyAfterLastUserAndDelay()
    {
        auto a = std::make_unique<QObject>();
        auto b = std::make_unique<QObject>();
        QVERIFY(mgr->registerProcessObject(a.get(), "/p", kRX));
        QVERIFY(mgr->registerProcessObject(a.get(), "/p", kRX)); // same pair counts once
        QVERIFY(mgr->registerProcessObject(b.get(), "/p", kRX));
        QCOMPARE(backend->calls, QStringList({"grant /p a0000000"}));

        // Destroying the object is what ends its use of the path; b still holds it, so no cleanup
        // is scheduled yet.
        a.reset();
        QVERIFY(!cleanupTimer()->isActive());
        b.reset();
        QVERIFY(cleanupTimer()->isActive());
        // The delay of 30000 ms plus 50, so the entry is already due when the timer fires.
        QCOMPARE(cleanupTimer()->interval(), 30050);

        // At 29999 ms the entry is still kept and the timer goes on; one more millisecond makes
        // 30000 and it is revoked.
        now += 29999;
        mgr->cleanupCache();
        QCOMPARE(backend->calls.size(), 1);
        QVERIFY(cleanupTimer()->isActive());
        now += 1;
        mgr->cleanupCache();
        QCOMPARE(backend->calls, QStringList({"grant /p a0000000", "revoke /p"}));
        QVERIFY(!cleanupTimer()->isActive());
    }

    void otherRightsForGrantedPathAreRefused()
    {
        QObject a, b;
        QVERIFY(mgr->registerProcessObject(&a, "/p", kRX));
        QVERIFY(!mgr->registerProcessObject(&b, "/p", kRW));
        QVERIFY(!mgr->registerProcessObject(nullptr, "/q", kRX));
        // Neither the conflicting rights nor the null object got as far as the backend.
        QCOMPARE(backend->calls.size(), 1);
        // Letter case makes another path.
        QVERIFY(mgr->registerProcessObject(&b, "/P", kRW));
        QCOMPARE(backend->calls.size(), 2);
    }

    void pendingPathIsTakenBackWithoutNewGrant()
    {
        auto a = std::make_unique<QObject>();
        QVERIFY(mgr->registerProcessObject(a.get(), "/p", kRX));
        a.reset();
        now += 10000;
        QObject b;
        QVERIFY(mgr->registerProcessObject(&b, "/p", kRX));
        // The clock is now 50000 ms past the release, but b took the path over at 10000, so it no
        // longer waits to be revoked.
        now += 40000;
        mgr->cleanupCache();
        QCOMPARE(backend->calls, QStringList({"grant /p a0000000"}));
        QVERIFY(!cleanupTimer()->isActive());
    }

    void pendingPathWithOtherRightsIsGrantedAnew()
    {
        auto a = std::make_unique<QObject>();
        QVERIFY(mgr->registerProcessObject(a.get(), "/p", kRX));
        a.reset();
        QObject b;
        QVERIFY(mgr->registerProcessObject(&b, "/p", kRW));
        // A waiting path has no user left, so other rights are not refused. The old grant is
        // revoked first, without sitting out the delay.
        QCOMPARE(backend->calls, QStringList({"grant /p a0000000", "revoke /p", "grant /p c0000000"}));
    }

    void failedGrantChangesNothing()
    {
        backend->refused.insert("/gone");
        auto a = std::make_unique<QObject>();
        QVERIFY(!mgr->registerProcessObject(a.get(), "/gone", kRX));
        backend->refused.clear();
        QVERIFY(mgr->registerProcessObject(a.get(), "/gone", kRX)); // tried again, not remembered as granted
        QCOMPARE(backend->calls.size(), 2);
    }

    void destructionRevokesGrantedAndPendingAtOnce()
    {
        QObject keeper;
        auto gone = std::make_unique<QObject>();
        QVERIFY(mgr->registerProcessObject(&keeper, "/held", kRX));
        QVERIFY(mgr->registerProcessObject(gone.get(), "/waiting", kRX));
        gone.reset();
        // The keeper object is still alive here, so this covers a path in use as well as one that
        // waits. The checks below leave the order of the two revokes open.
        mgr.reset();
        QVERIFY(backend->calls.contains("revoke /held"));
        QVERIFY(backend->calls.contains("revoke /waiting"));
    }
};

QTEST_GUILESS_MAIN(TestAllowedPaths)
#include "tst_allowedpaths.moc"
