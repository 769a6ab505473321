/*
 * Checks the value types used for TLS hosts and network logins, and the requestor that passes
 * login questions on and waits for the answers. TLS hosts are turned into variants and read back,
 * including the cases where part of the value is lost on the way. Scopes and records are tested
 * for equality, hashing, order and emptiness, which the requestor tests then build on. There a
 * scope goes from asked to pending to answered, with one signal at each end, and an answer given
 * in another thread is handled in the requestor's own.
 */
#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "app/qt/qtsslhost.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QVariantMap>
#include <algorithm>

class TestNetworkCredentials : public QObject
{
    Q_OBJECT
private slots:
    // Each row names a host, which parts of its variant form are null, and the host expected when
    // that form is read back. back differs from host where writing drops something.
    void sslHostKeyValueForm_data()
    {
        QTest::addColumn<QtSslHost>("host");
        QTest::addColumn<bool>("nullForm");
        QTest::addColumn<bool>("hpNull");
        QTest::addColumn<bool>("keyNull");
        QTest::addColumn<QtSslHost>("back");
        const QtSslHostPublicKey key("KEY", 2);
        // With a null form there is no map to look into, so the two flags after the first are not
        // checked in this row.
        QTest::newRow("default") << QtSslHost() << true << false << false << QtSslHost();
        QTest::newRow("full") << QtSslHost({"h.example", 443}, key) << false << false << false
                              << QtSslHost({"h.example", 443}, key);
        QTest::newRow("no key") << QtSslHost({"h.example", 443}, {}) << false << false << true
                                << QtSslHost({"h.example", 443}, {});
        // Only the algorithm set: the key is empty, its algorithm is lost.
        QTest::newRow("algorithm only") << QtSslHost({"h.example", 8443}, {"", 3}) << false << false << true
                                        << QtSslHost({"h.example", 8443}, {});
        // No host string: the port is lost with it.
        QTest::newRow("no host") << QtSslHost({"", 443}, key) << false << true << false << QtSslHost({"", 0}, key);
        // A port without a host string does not count, and the key is empty too, so the whole host
        // is written as null and 443 is not restored.
        QTest::newRow("port only is empty") << QtSslHost({"", 443}, {}) << true << false << false << QtSslHost();
    }

    void sslHostKeyValueForm()
    {
        QFETCH(QtSslHost, host);
        QFETCH(bool, nullForm);
        QFETCH(bool, hpNull);
        QFETCH(bool, keyNull);
        QFETCH(QtSslHost, back);
        const QVariant v = toVariant(host);
        QCOMPARE(v.isNull(), nullForm);
        if (!nullForm) {
            const QVariantMap m = v.toMap();
            // value() also returns a null variant for a missing entry, so presence is checked
            // first: both entries have to be there even when one is null.
            QVERIFY(m.contains("hp") && m.contains("key"));
            QCOMPARE(m.value("hp").isNull(), hpNull);
            QCOMPARE(m.value("key").isNull(), keyNull);
        }
        // Runs for the null form too, which has to read back as a default host.
        QCOMPARE(qtSslHostFromVariant(v), back);
    }

    void sslHostFormKeysAndTypes()
    {
        // Pins the entry names and value types of the stored form, since a reader looks the values
        // up by these names. The key bytes are not printable and have to stay a byte array.
        const QVariantMap m = toVariant(QtSslHost({"h", 21}, {"\x01\x02", 5})).toMap();
        const QVariantMap hp = m.value("hp").toMap();
        QCOMPARE(hp.value("host").toString(), QString("h"));
        QCOMPARE(hp.value("port").typeId(), QMetaType::Int);
        QCOMPARE(hp.value("port").toInt(), 21);
        const QVariantMap key = m.value("key").toMap();
        QCOMPARE(key.value("key").typeId(), QMetaType::QByteArray);
        QCOMPARE(key.value("key").toByteArray(), QByteArray("\x01\x02"));
        QCOMPARE(key.value("alg").toInt(), 5);
        // Missing numbers read as 0; a null key as an empty one.
        QCOMPARE(qtSslHostFromVariant(QVariantMap{{"hp", QVariantMap{{"host", "h"}}}, {"key", QVariant()}}),
                 QtSslHost({"h", 0}, {}));
        // Without an algorithm entry the number reads as 0, while the key bytes are kept.
        QCOMPARE(qtSslHostPublicKeyFromVariant(QVariantMap{{"key", QByteArray("k")}}), QtSslHostPublicKey("k", 0));
    }

    void sslHostIdentity()
    {
        const QtSslHost h({"h", 443}, {"K", 1});
        QVERIFY(h != QtSslHost({"h", 443}, {"K", 2}));
        QVERIFY(h != QtSslHost({"H", 443}, {"K", 1}));
        QVERIFY(h != QtSslHost({"h", 444}, {"K", 1}));
        QCOMPARE(qHash(h, 3), qHash(QtSslHost({"h", 443}, {"K", 1}), 3));
        // Different values may share a hash in general; this shows that the algorithm number goes
        // into it.
        QVERIFY(qHash(h, 3) != qHash(QtSslHost({"h", 443}, {"K", 2}), 3));
        // h is listed twice and the other host differs only in the algorithm, so two entries
        // remain.
        QSet<QtSslHost> set{h, QtSslHost({"h", 443}, {"K", 2}), h};
        QCOMPARE(set.size(), 2);
        // Emptiness of a key depends on its bytes; algorithm 3 alone does not fill it.
        QVERIFY(QtSslHostPublicKey("", 3).empty());
        // A host string is enough for a host to count as filled, even with port 0 and no key.
        QVERIFY(!QtSslHost({"h", 0}, {}).empty());
    }

    void authScopeEqualityAndHash()
    {
        const QtNetworkAuthScope s(false, QUrl("https://h.example:8443"), "Realm");
        QCOMPARE(s, QtNetworkAuthScope(false, QUrl("https://h.example:8443"), "Realm"));
        QVERIFY(s != QtNetworkAuthScope(true, QUrl("https://h.example:8443"), "Realm"));
        QVERIFY(s != QtNetworkAuthScope(false, QUrl("https://h.example:8443"), "realm"));
        QVERIFY(s != QtNetworkAuthScope(false, QUrl("https://h.example"), "Realm"));
        QCOMPARE(qHash(s, 9), qHash(QtNetworkAuthScope(false, QUrl("https://h.example:8443"), "Realm"), 9));
        // The proxy flag adds exactly 1 to the hash, so two scopes that differ only in the flag do
        // not collide.
        QCOMPARE(qHash(QtNetworkAuthScope(true, s.rootUrl, s.realm), 9), qHash(s, 9) + 1);
        QSet<QtNetworkAuthScope> set{s, QtNetworkAuthScope(true, s.rootUrl, s.realm), s};
        QCOMPARE(set.size(), 2);
        QVERIFY(s.isValid());
        QVERIFY(!QtNetworkAuthScope().isValid());
    }

    void authScopeOrder()
    {
        const QtNetworkAuthScope serverA(false, QUrl("http://a"), "z");
        const QtNetworkAuthScope proxyZ(true, QUrl("http://z"), "z");
        const QtNetworkAuthScope serverARealmUpper(false, QUrl("http://a"), "Z");
        const QtNetworkAuthScope serverB(false, QUrl("http://b"), "a");
        QVERIFY(proxyZ < serverA); // a proxy scope first, whatever its URL and realm
        QVERIFY(!(serverA < proxyZ));
        QVERIFY(serverARealmUpper < serverA); // "Z" < "z" by code unit
        QVERIFY(serverA < serverB);           // the URL decides before the realm
        // std::sort needs a strict order, in which no element comes before itself.
        QVERIFY(!(serverA < serverA));
        QList<QtNetworkAuthScope> list{serverB, serverA, proxyZ, serverARealmUpper};
        std::sort(list.begin(), list.end());
        QCOMPARE(list, (QList<QtNetworkAuthScope>{proxyZ, serverARealmUpper, serverA, serverB}));
    }

    void authRecordEmptiness()
    {
        QVERIFY(QtNetworkAuthRecord().isEmpty());
        // Either field alone makes a record non-empty, so a password without a user is not taken
        // for a missing answer.
        QVERIFY(!QtNetworkAuthRecord("", "secret").isEmpty());
        QVERIFY(!QtNetworkAuthRecord("user", "").isEmpty());
        QVERIFY(QtNetworkAuthRecord("u", "p") != QtNetworkAuthRecord("u", "P"));
    }

    void twoWayRequestorAsksOncePerScope()
    {
        QtTwoWayNetworkAuthRequestor requestor;
        QSignalSpy asked(&requestor, &QtTwoWayNetworkAuthRequestor::authRequested);
        QSignalSpy answered(&requestor, &QtTwoWayNetworkAuthRequestor::authRequestFinished);
        const QtNetworkAuthScope one(false, QUrl("https://one"), "r");
        const QtNetworkAuthScope two(true, QUrl("http://proxy:3128"), "");

        requestor.requestAuth(one);
        // The scope is still waiting for its answer, so asking again emits nothing: three calls
        // give two signals.
        requestor.requestAuth(one);
        requestor.requestAuth(two);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).at(0).value<QtNetworkAuthScope>(), one);
        QVERIFY(requestor.hasPendingRequests());
        QList<QtNetworkAuthScope> pending = requestor.pendingRequests();
        // The test relies on no order of the pending list, so it sorts first; the proxy scope two
        // then precedes one.
        std::sort(pending.begin(), pending.end());
        QCOMPARE(pending, (QList<QtNetworkAuthScope>{two, one}));

        // The first answer takes the scope off the pending list and emits once. The second finds
        // nothing waiting and is dropped, so the spy holds "u" and "p", not "u2" and "p2".
        requestor.setAuth(one, {"u", "p"}, true);
        requestor.setAuth(one, {"u2", "p2"}, false); // nobody waits any more
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.at(0).at(0).value<QtNetworkAuthScope>(), one);
        QCOMPARE(answered.at(0).at(1).value<QtNetworkAuthRecord>(), QtNetworkAuthRecord("u", "p"));
        QCOMPARE(answered.at(0).at(2).toBool(), true);
        QCOMPARE(requestor.pendingRequests(), QList<QtNetworkAuthScope>{two});

        // Once answered, the scope can be asked again.
        requestor.requestAuth(one);
        QCOMPARE(asked.size(), 3);
    }

    void twoWayRequestorAnswerFromAnotherThread()
    {
        QtTwoWayNetworkAuthRequestor requestor;
        const QtNetworkAuthScope scope(false, QUrl("https://one"), "r");
        requestor.requestAuth(scope);
        QThread* answeredIn = nullptr;
        // A direct connection runs the lambda where the signal is emitted; an automatic one would
        // run it in the requestor's thread and hide a wrong emitter.
        connect(&requestor, &QtTwoWayNetworkAuthRequestor::authRequestFinished, &requestor,
                [&] { answeredIn = QThread::currentThread(); }, Qt::DirectConnection);
        QThread* ui = QThread::create([&] { requestor.setAuth(scope, {"u", "p"}, false); });
        ui->start();
        // Waiting here does not run this thread's event loop, so the posted answer cannot be
        // handled before the pending check below.
        ui->wait();
        delete ui;
        QVERIFY(requestor.hasPendingRequests()); // re-posted, not handled in the caller's thread
        // Runs the event loop until the posted answer is handled, which has to happen in this
        // thread and clear the pending scope.
        QTRY_COMPARE(answeredIn, QThread::currentThread());
        QVERIFY(!requestor.hasPendingRequests());
    }
};

QTEST_GUILESS_MAIN(TestNetworkCredentials)
#include "tst_networkcredentials.moc"
