// Each contract check runs against a small reference implementation, and
// against variants with one fault each, which the check must name.
#include "downloadslocksmanagercontract.h"
#include "incomingdownloadsprocessorcontract.h"
#include "inet/qt/download/abstractnetworkconsumerspack.h"
#include "inet/qt/download/abstractnetworkconsumersstats.h"
#include "inet/qt/download/abstractnetworkconsumerswithextrataskspack.h"
#include "knownsslhostskeepercontract.h"
#include "networkconsumercontract.h"
#include "networkaccesschiefcontract.h"
#include "newdownloadssourcecontract.h"
#include "passwordskeepercontract.h"

#include <QMutex>
#include <QTest>
#include <QTimer>
#include <atomic>

namespace {
// Behaves as a run-time manager unless m_fault names one of the deviations tested below. m_mutex
// guards the table and the counter, and it is released before lockChanged is emitted.
class RefLocksManager : public AbstractDownloadsLocksManager
{
public:
    explicit RefLocksManager(QString fault) : m_fault(std::move(fault)) {}

    bool isLocked(qint64 id) override
    {
        QMutexLocker l(&m_mutex);
        return m_locks.contains(id);
    }
    QString lockReason(qint64 id) override
    {
        QMutexLocker l(&m_mutex);
        // value() gives a default pair for an unknown id, so an unlocked download has an empty
        // reason.
        return m_locks.value(id).second;
    }
    QList<qint64> lockedIds(const QString& reason) override
    {
        QMutexLocker l(&m_mutex);
        QList<qint64> ids;
        for (auto it = m_locks.cbegin(); it != m_locks.cend(); ++it)
            if (it->second == reason)
                ids << it.key();
        return ids;
    }
    QList<qint64> lockedIds() override
    {
        QMutexLocker l(&m_mutex);
        return m_locks.keys();
    }
    qint64 lock(qint64 id, const QString& reason, bool persistent) override
    {
        // With the fault set, the request falls through and is stored like an ordinary lock.
        if (persistent && m_fault != "persistent accepted")
            return -1;
        qint64 lockId;
        {
            QMutexLocker l(&m_mutex);
            // The test and the insert share one hold of the mutex; otherwise two threads could
            // both find the download free and both lock it.
            if (m_locks.contains(id) && m_fault != "relock")
                return -1;
            // m_next starts at 1, so the faulty branch gives 0 for the first lock, while the
            // counter advances by one either way.
            lockId = m_fault == "ids from 0" ? m_next++ - 1 : m_next++;
            m_locks.insert(id, {lockId, reason});
        }
        // The mutex is released by now. QMutex is not recursive, so a directly connected listener
        // that calls isLocked() would otherwise block forever.
        emit lockChanged(id, true);
        return lockId;
    }
    // With download 5 locked under id 1, unlock(5, 99) answers false and keeps the lock, and
    // unlock(5, 1) removes it. A download without a lock answers true whatever lock id is given.
    bool unlock(qint64 id, qint64 lockId) override
    {
        {
            QMutexLocker l(&m_mutex);
            if (!m_locks.contains(id))
                return true;
            if (m_locks.value(id).first != lockId) {
                // The locker remembers that it has been released, so its destructor does not
                // unlock the mutex a second time.
                l.unlock();
                if (m_fault == "signal on refused unlock")
                    emit lockChanged(id, true);
                return false;
            }
            // The listener is told that the download is unlocked while its entry is still in the
            // table, so isLocked() answers true inside the slot. The mutex is taken again because
            // the removal below needs it.
            if (m_fault == "signal before change") {
                l.unlock();
                emit lockChanged(id, false);
                l.relock();
            }
            m_locks.remove(id);
        }
        // Keeps the signal to one per unlock, since the faulty branch has already sent it.
        if (m_fault != "signal before change")
            emit lockChanged(id, false);
        return true;
    }
    bool checkLock(qint64 id, qint64 lockId, const QString& reason) override
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_locks.constFind(id);
        // The end test must come first, because the iterator may not be dereferenced for an
        // unknown id.
        return it != m_locks.cend() && it->first == lockId && (it->second == reason || m_fault == "reason ignored");
    }
    bool confirmLock(qint64 id, qint64 lockId, const QString& reason) override { return checkLock(id, lockId, reason); }

private:
    QString m_fault;
    QMutex m_mutex;
    // Maps a download id to its lock id and reason.
    QHash<qint64, std::pair<qint64, QString>> m_locks;
    // The next lock id, shared by all downloads; unlocking does not give a number back.
    qint64 m_next = 1;
};

// Keeps a list of access managers, each with its own use counts per host and port. Several setters
// do nothing and their getters return empty values, because the contract check does not ask for
// them.
class RefChief : public AbstractNetworkAccessChief
{
public:
    explicit RefChief(QString fault) : m_fault(std::move(fault)), m_stats(new AbstractNetworkConsumersStats(this)) {}

    // Takes the first manager in the list with room for this host and port. With a limit of 6,
    // counts 0 to 5 are accepted; at 6 the search moves on, and a new manager is appended if none
    // has room.
    QSharedPointer<QNetworkAccessManager> acquireNetworkAccessManager(const QUrl& url) override
    {
        const QtHostAndPort hp = key(url);
        const int limit = m_fault == "seven uses" ? 7 : 6;
        for (auto& entry : m_managers) {
            // value() reads 0 for an unseen host and port without adding an entry; the increment
            // below then creates it with 1.
            if (entry.second.value(hp) < limit) {
                ++entry.second[hp];
                return entry.first;
            }
        }
        // The count starts at 1 because this call is itself the first use.
        m_managers.append({QSharedPointer<QNetworkAccessManager>::create(), {{hp, 1}}});
        return m_managers.last().first;
    }
    void releaseNetworkAccessManager(const QSharedPointer<QNetworkAccessManager>& manager, const QUrl& url) override
    {
        for (auto& entry : m_managers) {
            // A count going from 6 to 5 makes room again. At zero the entry is dropped, but the
            // manager stays in the list. A release without a matching use goes from 0 to -1 and is
            // dropped as well, so no negative count remains.
            if (entry.first == manager && --entry.second[key(url)] <= 0)
                entry.second.remove(key(url));
        }
    }
    AbstractNetworkConsumerSettings networkSettings() override { return {}; }
    NetworkUsageSettings networkUsageSettings() override { return m_nus; }
    void setNetworkUsageSettings(const NetworkUsageSettings& s) override
    {
        // Must be worked out before m_nus is overwritten, or the new settings would be compared
        // with themselves. They are stored before the signal, so a listener reads the new values.
        const bool same = m_fault == "speed only compared" ? s.maxDownloadSpeed == m_nus.maxDownloadSpeed : s == m_nus;
        m_nus = s;
        if (!same)
            emit nusChanged();
    }
    QNetworkProxy proxy() override { return m_proxy; }
    void setProxy(const QNetworkProxy& p) override
    {
        // Setting a default proxy on a new chief also returns here and leaves m_hasProxy false;
        // proxies() then still answers with one default proxy.
        if (p == m_proxy && m_fault != "proxy always signals")
            return;
        m_proxy = p;
        m_hasProxy = true;
        emit proxySettingsChanged();
    }
    void setProxyFactory(QSharedPointer<QtNetworkProxyFactory>) override {}
    QSharedPointer<QtNetworkProxyFactory> proxyFactory() override { return {}; }
    QList<QNetworkProxy> proxies(const QNetworkProxyQuery&, bool) override
    {
        if (m_hasProxy)
            return {m_proxy};
        return m_fault == "no default proxy" ? QList<QNetworkProxy>() : QList<QNetworkProxy>{QNetworkProxy()};
    }
    AbstractNetworkConsumersStats* consumersStats() override { return m_stats; }
    QSharedPointer<QAbstractNetworkCache> cache() override { return {}; }
    void setCache(QSharedPointer<QAbstractNetworkCache>) override {}
    void setPasswordsKeeper(QSharedPointer<QtAbstractNetworkPasswordsKeeper>) override {}

private:
    QtHostAndPort key(const QUrl& url) const
    {
        // port() is -1 for http and https alike here, so the https request becomes the seventh use
        // of the same key and gets another manager.
        if (m_fault == "no default ports")
            return {url.host(), url.port()};
        const QString scheme = url.scheme().toLower();
        const int port = scheme == "https" ? 443 : scheme == "http" ? 80 : scheme == "ftp" ? 21 : -1;
        return {url.host(), url.port(port)};
    }

    QString m_fault;
    AbstractNetworkConsumersStats* m_stats;
    // The order is that of creation, which makes earlier managers the preferred ones.
    QList<std::pair<QSharedPointer<QNetworkAccessManager>, QHash<QtHostAndPort, int>>> m_managers;
    NetworkUsageSettings m_nus;
    QNetworkProxy m_proxy;
    bool m_hasProxy = false;
};

// Hands out job ids from an atomic counter, so creating jobs from several threads cannot give the
// same id twice.
class RefProcessor : public AbstractIncomingDownloadsProcessor
{
public:
    explicit RefProcessor(QString fault) : m_fault(std::move(fault)) {}
    AbstractNewDownloadsRequestJob createJob() override
    {
        AbstractNewDownloadsRequestJob job;
        // fetch_add returns the value before the addition: the ids are 1, 2, 3, or 1, 3, 5 with
        // the fault.
        job.id = m_counter.fetch_add(m_fault == "ids skip" ? 2 : 1);
        if (m_fault == "browser 0")
            job.request.sourceWebBrowser = 0;
        return job;
    }
    void process(AbstractNewDownloadsRequestJob job) override { emit finished(job.id, true, false, AbortedByUnknown, {}, false); }

private:
    QString m_fault;
    std::atomic<qint64> m_counter{1};
};

// Gathers one entry per retrieval and holds it until it is taken. The result comes from a zero
// timer, so an event loop must run; with the source as the timer's context, the callback is
// dropped if the source is destroyed first.
class RefSource : public AbstractNewDownloadsSource
{
public:
    explicit RefSource(QString fault) : m_fault(std::move(fault)) {}
    Downloads takeDownloads() override
    {
        Downloads d;
        // The returned record has its own list, so clearing m_found afterwards does not empty it.
        d.downloads = m_found;
        if (m_fault != "take keeps")
            m_found.clear();
        return d;
    }
    bool hasMoreDownloads() override { return true; }
    void retrieveMoreDownloads() override
    {
        if (m_fault == "silent")
            return;
        // Found later, as a real source would.
        QTimer::singleShot(0, this, [this] {
            // Added before the signal, so a listener can take the download from within its slot.
            m_found << AbstractDownloadPersistentInfo();
            emit finishedRetrievingMoreDownloads();
            if (m_fault == "finished twice")
                emit finishedRetrievingMoreDownloads();
        });
    }

private:
    QString m_fault;
    QList<AbstractDownloadPersistentInfo> m_found;
};

// Holds one record per scope in a hash and emits authChanged after the hash has changed, so a
// listener that asks back gets the new state.
class RefPasswordsKeeper : public QtAbstractNetworkPasswordsKeeper
{
public:
    explicit RefPasswordsKeeper(QString fault) : m_fault(std::move(fault)) {}
    // The exact lookup uses the full scope. With anyRealm the hash is scanned for the same proxy
    // flag and URL; if several realms match, the one returned depends on the hash order.
    QtNetworkAuthRecord auth(const QtNetworkAuthScope& scope, bool anyRealm) override
    {
        if (!anyRealm)
            return m_auths.value(scope);
        for (auto it = m_auths.cbegin(); it != m_auths.cend(); ++it)
            if ((it.key().proxy == scope.proxy || m_fault == "any proxy flag") && it.key().rootUrl == scope.rootUrl)
                return *it;
        return {};
    }
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> allAuths() override { return m_auths; }
    // The last argument is ignored, so two saves that differ only in it count as the same.
    void save(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool) override
    {
        // This fault skips both tests, so an empty record is stored and signalled.
        if (m_fault != "empty saved") {
            if (record.isEmpty())
                return;
            // An unknown scope yields a default record here. Empty records have already returned
            // above, so a first save is not mistaken for a repeated one.
            if (m_auths.value(scope) == record && m_fault != "signal on same")
                return;
        }
        m_auths.insert(scope, record);
        emit authChanged(scope);
    }
    void remove(QtNetworkAuthScope scope) override
    {
        // Signals only if there was a record to remove.
        if (m_auths.remove(scope))
            emit authChanged(scope);
    }

private:
    QString m_fault;
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> m_auths;
};

// The hash holds one key per host and port, so inserting a second key for the same target
// overwrites the first.
class RefKnownHostsKeeper : public QtAbstractKnownSslHostsKeeper
{
public:
    explicit RefKnownHostsKeeper(QString fault) : m_fault(std::move(fault)) {}
    bool isKnownHost(const QtSslHost& host) override
    {
        const auto it = m_keys.constFind(host.hp);
        if (it == m_keys.cend())
            return false;
        // The whole stored key is compared, algorithm included; the faulty branch compares only
        // the key bytes.
        return m_fault == "algorithm ignored" ? it->key == host.key.key : *it == host.key;
    }
    void addHost(QtSslHost host) override
    {
        if (m_fault != "first key kept" || !m_keys.contains(host.hp))
            m_keys.insert(host.hp, host.key);
    }
    void removeHost(QtSslHost host) override
    {
        // Normally the key passed in is not looked at. With the fault it must equal the stored
        // one, so a removal with a default key leaves the host known.
        if (m_fault != "remove needs the key" || m_keys.value(host.hp) == host.key)
            m_keys.remove(host.hp);
    }

private:
    QString m_fault;
    QHash<QtHostAndPort, QtSslHostPublicKey> m_keys;
};

// Fills the table of the current test: one row for the reference, which must break no rule, and
// one per fault, named after it. The fault text must match the string tested in the reference
// class, and the rule must match the text given to expect() character for character.
void addFaultRows(const QList<std::pair<const char*, const char*>>& rows)
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("brokenRule");
    QTest::newRow("reference") << QString() << QString();
    for (const auto& [fault, rule] : rows)
        QTest::newRow(fault) << QString(fault) << QString(rule);
}
}

// Qt Test runs each test slot once per row built by the slot of the same name ending in _data. A
// row passes when the check returns exactly the expected rule, so a fault noticed only by a later
// or different rule counts as a failure.
class TestServiceContracts : public QObject
{
    Q_OBJECT
private slots:
    void locksManager_data()
    {
        // The expected text is the first rule to break, not the only one. An extra signal on the
        // refused unlock, for example, also spoils the later count of three, but the rule about
        // the refused unlock is tested first.
        addFaultRows({{"ids from 0", "the first lock id is 1"},
                      {"relock", "a locked download cannot be locked again"},
                      {"persistent accepted", "the run-time manager refuses persistent locks"},
                      {"reason ignored", "checkLock needs both the lock id and the reason"},
                      {"signal on refused unlock", "a refused unlock emits nothing"},
                      {"signal before change", "a listener of lockChanged already sees the new state"}});
    }
    void locksManager()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        // The maker refers to the local fault and is called only during the check, so each
        // scenario gets a new manager with the same fault.
        QCOMPARE(checkDownloadsLocksManagerContract([&] { return std::make_unique<RefLocksManager>(fault); },
                                                    DownloadsLocksManagerKind::RunTime),
                 brokenRule);
    }

    void networkAccessChief_data()
    {
        // The order of the scenarios decides here too: the default proxy is tested first, then the
        // sharing of managers, then the signals.
        addFaultRows({{"seven uses", "the seventh use of a host and port gets another manager"},
                      {"no default ports", "https and http of one host count separately"},
                      {"speed only compared", "every field counts for nusChanged"},
                      {"proxy always signals", "setProxy signals only a different proxy"},
                      {"no default proxy", "without proxy or factory: one default proxy"}});
    }
    void networkAccessChief()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        QCOMPARE(checkNetworkAccessChiefContract([&] { return std::make_unique<RefChief>(fault); }), brokenRule);
    }

    void incomingProcessor_data()
    {
        addFaultRows({{"ids skip", "job ids are consecutive values of the processor's counter"},
                      {"browser 0", "a new job comes from no web browser"}});
    }
    void incomingProcessor()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        RefProcessor processor(fault);
        QCOMPARE(checkIncomingDownloadsProcessorContract(processor), brokenRule);
    }

    void newDownloadsSource_data()
    {
        // The silent row uses up the whole timeout, because only its end shows that no signal
        // comes.
        addFaultRows({{"silent", "a retrieval ends with finishedRetrievingMoreDownloads"},
                      {"finished twice", "one finishedRetrievingMoreDownloads per retrieval"},
                      {"take keeps", "taken downloads are not handed out again"}});
    }
    void newDownloadsSource()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        RefSource source(fault);
        // 50 ms leaves ample room for a zero timer and keeps the silent row short.
        QCOMPARE(checkNewDownloadsSourceContract(source, 50), brokenRule);
    }

    void passwordsKeeper_data()
    {
        // The row for the proxy flag works because the record is saved with the flag false and
        // then looked up with true.
        addFaultRows({{"empty saved", "an empty record is ignored"},
                      {"signal on same", "saving the same credentials twice signals once"},
                      {"any proxy flag", "anyRealm keeps to the proxy flag"}});
    }
    void passwordsKeeper()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        RefPasswordsKeeper keeper(fault);
        QCOMPARE(checkNetworkPasswordsKeeperContract(keeper), brokenRule);
    }

    void knownHostsKeeper_data()
    {
        addFaultRows({{"algorithm ignored", "the algorithm is part of the key"},
                      {"first key kept", "adding replaces the key of the host"},
                      {"remove needs the key", "removing forgets the host whatever key is given"}});
    }
    void knownHostsKeeper()
    {
        QFETCH(QString, fault);
        QFETCH(QString, brokenRule);
        RefKnownHostsKeeper keeper(fault);
        QCOMPARE(checkKnownSslHostsKeeperContract(keeper), brokenRule);
    }

    // The packs are consumers themselves.
    void packsAreFreshConsumers()
    {
        // Each pack is used for one check only, since the check leaves its own settings behind.
        AbstractNetworkConsumersPack pack;
        QCOMPARE(checkFreshNetworkConsumerContract(pack), QString());
        AbstractNetworkConsumersWithExtraTasksPack runningPack;
        QCOMPARE(checkFreshNetworkConsumerContract(runningPack), QString());
    }

    void sourceDownloadsRecordMoves()
    {
        AbstractNewDownloadsSource::Downloads found;
        found.downloads << AbstractDownloadPersistentInfo() << AbstractDownloadPersistentInfo();
        AbstractNewDownloadsSource::Downloads moved = std::move(found);
        QCOMPARE(moved.downloads.size(), 2);
        // If the record could only be copied, std::move would still compile, but the source would
        // keep its two entries.
        QVERIFY(found.downloads.isEmpty());
    }
};

// Creates a QCoreApplication without any GUI; the zero timer, QSignalSpy::wait() and
// processEvents() depend on its event handling.
QTEST_GUILESS_MAIN(TestServiceContracts)
#include "tst_servicecontracts.moc"
