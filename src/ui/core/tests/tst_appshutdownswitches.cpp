/*
 * Tests the translation of the application's own links and the parts that decide on and carry out
 * a shutdown. Link translation and the full shutdown run from data tables; the two deny switches
 * are stepped by hand while a spy counts their signals. In the shutdown test a request passes
 * through the event loop to the delayed-shutdown manager, and also to the backend client if the
 * engine runs elsewhere and is still alive.
 */
#include <QSignalSpy>
#include <QTest>

#include "core/appcustomprotocolurltranslator.h"
#include "core/appfullshutdownmanager.h"
#include "core/appmoduledenyshutdownifappactiveswitch.h"
#include "core/appmoduledenyshutdownswitch.h"
#include "appremotebackendclientmodule.h"
#include "qt/misc/shutdown/qtappdelayedshutdownmanager.h"

namespace {

// Notes the wait flag of each call before running the real shutdown, so one list shows both how
// often the server was shut down and whether it was waited for.
class CountingBackendClient : public AppRemoteBackendClientModule
{
public:
    void shutdownServer(bool wait) override
    {
        calls.append(wait);
        AppRemoteBackendClientModule::shutdownServer(wait);
    }
    QList<bool> calls;
};

// Counts instead of quitting, since a real quit would end the test's event loop halfway through.
class NoQuitShutdownManager : public QtAppDelayedShutdownManager
{
protected:
    void quitApplication() override { ++quits; }

public:
    int quits = 0;
};

} // namespace

class TstAppShutdownSwitches : public QObject
{
    Q_OBJECT
private slots:
    void translatesOwnLinks_data();
    void translatesOwnLinks();
    void fullShutdownActsOnce_data();
    void fullShutdownActsOnce();
    void activeWindowSwitch();
    void compositeFollowsMembers();
};

void TstAppShutdownSwitches::translatesOwnLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    QTest::newRow("url link") << "vlt://url/https://example.com/file.zip" << "https://example.com/file.zip";
    // Scheme and host match in any case, while the target's %20 must come through unchanged.
    QTest::newRow("capitals") << "VLT://URL/https://example.com/a%20b.zip" << "https://example.com/a%20b.zip";
    // A target that is encoded as a whole is decoded once: %3A%2F%2F becomes "://" and %3Fid%3D7
    // becomes "?id=7".
    QTest::newRow("url link, encoded target")
        << "vlt://url/https%3A%2F%2Fexample.com%2Fget%3Fid%3D7" << "https://example.com/get?id=7";
    QTest::newRow("url link without a path") << "vlt://url" << "";
    QTest::newRow("url link with only a slash") << "vlt://url/" << "";
    QTest::newRow("download link")
        << "vlt://download?%7B%22url%22%3A%22https%3A%2F%2Fexample.com%2Fx.iso%22%7D" << "https://example.com/x.iso";
    QTest::newRow("download link, plain JSON") << R"(vlt://download?{"url":"ftp://example.com/x"})"
                                               << "ftp://example.com/x";
    QTest::newRow("download link without a query") << "vlt://download" << "";
    // The JSON must be an object with a string under url. This row and the three after it each
    // break one part of that and must give an empty URL.
    QTest::newRow("download link, JSON array") << R"(vlt://download?["https://example.com/x"])" << "";
    QTest::newRow("download link, object without url") << R"(vlt://download?{"link":"https://example.com/x"})"
                                                       << "";
    QTest::newRow("download link, url not a string") << R"(vlt://download?{"url":42})" << "";
    QTest::newRow("download link, not JSON") << "vlt://download?url=https://example.com/x" << "";
    QTest::newRow("other host") << "vlt://open/https://example.com/x" << "";
    QTest::newRow("other scheme") << "https://url/https://example.com/x" << "";
    // A web page must not reach local files or loop back through a link.
    QTest::newRow("url link to a local file") << "vlt://url/file:///etc/passwd" << "";
    // The check on the target's scheme must ignore case too, or capitals would get past it.
    QTest::newRow("url link to a local file, capitals") << "vlt://url/FILE:///etc/passwd" << "";
    QTest::newRow("download link to a local file") << R"(vlt://download?{"url":"file:///home/u/.ssh/id_rsa"})"
                                                   << "";
    QTest::newRow("url link looping back") << "vlt://url/vlt://url/https://example.com/x" << "";
    QTest::newRow("download link looping back")
        << R"(vlt://download?{"url":"vlt://url/https://example.com/x"})" << "";
}

void TstAppShutdownSwitches::translatesOwnLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);
    AppCustomProtocolUrlTranslator translator;
    const QUrl result = translator.translate(QUrl(link));
    // FullyEncoded keeps escapes as they are; the default format would turn %20 into a space and
    // the "capitals" row would not match.
    QCOMPARE(result.toString(QUrl::FullyEncoded), expected);
    if (expected.isEmpty())
        QVERIFY(result.isEmpty());
}

void TstAppShutdownSwitches::fullShutdownActsOnce_data()
{
    QTest::addColumn<bool>("runsBackend");
    QTest::addColumn<bool>("clientAlive");
    QTest::addColumn<QList<bool>>("serverShutdowns");
    QTest::newRow("all-in-one: no server shutdown") << true << true << QList<bool>{};
    // One entry means one call, and its value true means the caller waited for the server. The
    // other rows expect no call at all.
    QTest::newRow("client: server shut down once, waited for") << false << true << QList<bool>{true};
    QTest::newRow("client, engine already gone") << false << false << QList<bool>{};
}

void TstAppShutdownSwitches::fullShutdownActsOnce()
{
    QFETCH(bool, runsBackend);
    QFETCH(bool, clientAlive);
    QFETCH(QList<bool>, serverShutdowns);
    AppLaunchMode mode = runsBackend ? AppLaunchMode::allInOne() : AppLaunchMode::remoteAppClient("peer");
    // Sets the flag straight from the row, so the test does not depend on what the mode's factory
    // chose.
    mode.runsBackend = runsBackend;
    auto client = QSharedPointer<CountingBackendClient>::create();
    auto delayed = QSharedPointer<NoQuitShutdownManager>::create();
    QSignalSpy requested(delayed.data(), &QtAppDelayedShutdownManager::shutdownRequested);
    // The manager gets a weak pointer, so it has to cope with a client that is already gone. The
    // last row resets the client before the manager is built.
    QWeakPointer<AppRemoteBackendClientModule> weakClient = client.staticCast<AppRemoteBackendClientModule>();
    // Used after the shutdown to read the recorded calls; null when the client was destroyed, in
    // which case calls stays empty.
    CountingBackendClient* clientObject = client.data();
    QList<bool> calls;
    if (!clientAlive) {
        client.reset();
        clientObject = nullptr;
    }
    AppFullShutDownManager manager(mode, delayed, weakClient);
    manager.shutdown("first");
    // Queued: nothing reaches the delayed-shutdown manager before the event loop runs.
    QCOMPARE(requested.count(), 0);
    // Comes before the event loop has run, so both requests are made before the first one is
    // delivered. Only the first may count, as the reason checked below shows.
    manager.shutdown("second");
    QTRY_COMPARE(requested.count(), 1);
    // Gives a second request time to turn up before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(delayed->reason(), QString("first"));
    if (clientObject)
        calls = clientObject->calls;
    QCOMPARE(calls, serverShutdowns);
}

void TstAppShutdownSwitches::activeWindowSwitch()
{
    AppModuleDenyShutdownIfAppActiveSwitch s;
    QSignalSpy changed(&s, &QtToggleSwitchObject::switchedOnChanged);
    QVERIFY(!s.isSwitchedOn());
    s.onAppActiveStateChanged(false); // no change
    QCOMPARE(changed.count(), 0);
    s.onAppActiveStateChanged(true);
    QVERIFY(s.isSwitchedOn());
    QCOMPARE(s.property("switchedOn").toBool(), true);
    s.onAppActiveStateChanged(false);
    QVERIFY(!s.isSwitchedOn());
    s.onAppActiveStateChanged(true);
    // On, off and on again make three signals; the first call above repeated the initial state and
    // added none.
    QCOMPARE(changed.count(), 3);
    s.allowShutdownForActiveApp();
    QVERIFY(!s.isSwitchedOn());
    QCOMPARE(changed.count(), 4);
    s.allowShutdownForActiveApp(); // the latch holds; no second signal
    QCOMPARE(changed.count(), 4);
    // After allowShutdownForActiveApp, even a fresh change to active must leave the switch off.
    s.onAppActiveStateChanged(false);
    s.onAppActiveStateChanged(true);
    QVERIFY(!s.isSwitchedOn());
}

void TstAppShutdownSwitches::compositeFollowsMembers()
{
    AppModuleDenyShutdownSwitch composite;
    QVERIFY(composite.ifAppActiveSwitch());
    QCOMPARE(composite.culpritObjects().size(), 0);
    QSignalSpy changed(&composite, &QtToggleSwitchObject::switchedOnChanged);
    composite.ifAppActiveSwitch()->onAppActiveStateChanged(true);
    QVERIFY(composite.isSwitchedOn());
    // value(0) gives a null pointer for an empty list, so a missing culprit fails the comparison
    // instead of crashing.
    QCOMPARE(composite.culpritObjects().value(0).data(),
             static_cast<QtToggleSwitchObject*>(composite.ifAppActiveSwitch().data()));

    // A further member keeps it on while the first turns off.
    auto other = QSharedPointer<AppModuleDenyShutdownIfAppActiveSwitch>::create();
    // Turned on before it is added, so the composite has to take in the member's present state and
    // not just its later signals.
    other->onAppActiveStateChanged(true);
    composite.addObject(other);
    composite.ifAppActiveSwitch()->allowShutdownForActiveApp();
    QVERIFY(composite.isSwitchedOn());
    other->onAppActiveStateChanged(false);
    QVERIFY(!composite.isSwitchedOn());
    // One signal for going on and one for going off. Adding a second active member, and the first
    // one turning off, leave the overall state as it was and must stay silent.
    QCOMPARE(changed.count(), 2);
}

QTEST_MAIN(TstAppShutdownSwitches)
#include "tst_appshutdownswitches.moc"
