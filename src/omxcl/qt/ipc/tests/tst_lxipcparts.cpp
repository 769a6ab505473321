/*
 * Exercises the parts that talk over a message link: the routing composite, the handshake, the
 * password check with its growing delays, and helpers for error records and random strings. Some
 * cases drive one part through onConnectChanged() and processLx() and read its replies from a spy
 * on sendLx; others join two parts so that the output of one is the input of the other. Toggle
 * switches act as gates: the handshake and password parts turn them on, and the composite reads
 * them to decide which parts may hear and speak.
 */
#include <QCborValue>
#include <QSignalSpy>
#include <QTest>

#include "app/qt/abstracterrorkeyvalue.h"
#include "fakelink.h"
#include "generaterandomstring.h"
#include "qtabstractsocketlxipc.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtlxipcpasswordcheckserverpart.h"
#include "qtpasswordcheck.h"
#include "recordingpart.h"
#include "testlogcapture.h"

namespace {
using Switch = QSharedPointer<QtToggleSwitchSimpleObject>;

class FixedPasswordKeeper : public QtAbstractPasswordKeeper
{
public:
    explicit FixedPasswordKeeper(const QString& p) : m_password(p) {}
    QString password() const override { return m_password; }
    void setPassword(QString p) override { m_password = p; }

private:
    QString m_password;
};

// Two parts wired back to back, as over a connection.
void wire(QtAbstractLxIpcPart* a, QtAbstractLxIpcPart* b)
{
    // Both objects live on one thread, so these connections are direct: processLx() of one part
    // runs inside the emit of the other. An exchange without delays is over when the first call
    // returns, which lets the tests check results at once.
    QObject::connect(a, &QtAbstractLxIpcPart::sendLx, b, &QtAbstractLxIpcPart::processLx);
    QObject::connect(b, &QtAbstractLxIpcPart::sendLx, a, &QtAbstractLxIpcPart::processLx);
}
}

class TstLxIpcParts : public QObject
{
    Q_OBJECT
private slots:
    void compositeRoutesThroughGates();
    void compositeTellsPartsWhenGatesOpen();
    void compositeReadinessAndServerNeed();
    void handshakeVerdicts_data();
    void handshakeVerdicts();
    void handshakeTimeoutAndReconnect();
    void passwordDelays();
    void passwordSeriesForgivenAfterTenMinutes();
    void passwordHeldBackRetryGetsNoAnswer();
    void passwordUnsetNeverMatches();
    void passwordPartsAuthorize();
    void passwordPartsWithoutStoredPassword();
    void passwordsNeverReachTheLog();
    void randomStrings();
    void errorRecordKeyValueForm();
};

void TstLxIpcParts::compositeRoutesThroughGates()
{
    Switch auth(new QtToggleSwitchSimpleObject), hs(new QtToggleSwitchSimpleObject);
    // The authentication gate comes first and the handshake gate second, and addPart() takes its
    // two flags in the same order: "auth" needs only the handshake, "settings" needs both.
    QtLxIpcCompositePart c(auth, hs);
    auto open = QSharedPointer<RecordingPart>::create("handshake");
    auto afterHs = QSharedPointer<RecordingPart>::create("auth");
    auto gated = QSharedPointer<RecordingPart>::create("settings");
    auto intruder = QSharedPointer<RecordingPart>::create("settings");
    c.addPart("handshake", open, false, false);
    c.addPart("auth", afterHs, false, true);
    c.addPart("settings", gated, true, true);
    c.addPart("settings", intruder, false, false); // the first registration stays
    QSignalSpy out(&c, &QtAbstractLxIpcPart::sendLx);

    // One pass sends a message to each known name, then one each with an empty, an unknown and a
    // missing name that must have no effect, and then lets the parts speak. A registered part
    // gains one received and one outgoing message per pass while its gates are open.
    const auto deliverAll = [&] {
        for (const char* n : {"handshake", "auth", "settings", "", "nobody"})
            c.processLx({{"name", n}});
        c.processLx({{"reason", "no name"}});
        open->say("x");
        afterHs->say("x");
        gated->say("x");
        intruder->say("x");
    };
    // Totals add up over the steps because nothing is reset. The outgoing count grows by the
    // number of open parts: 1 with both gates shut, 2 more with the handshake (3), 3 more with
    // both (6), then 1 more with authentication alone (7), which opens neither "auth" nor
    // "settings".
    struct Step { bool hs, auth; int open, afterHs, gated, out; };
    for (const Step s : {Step {false, false, 1, 0, 0, 1}, Step {true, false, 2, 1, 0, 3}, Step {true, true, 3, 2, 1, 6},
                         Step {false, true, 4, 2, 1, 7}}) {
        hs->setSwitchedOn(s.hs);
        auth->setSwitchedOn(s.auth);
        deliverAll();
        QCOMPARE(open->received.size(), s.open);
        QCOMPARE(afterHs->received.size(), s.afterHs);
        QCOMPARE(gated->received.size(), s.gated);
        QCOMPARE(out.count(), s.out);
    }
    // The part refused at registration neither hears nor speaks.
    QVERIFY(intruder->received.isEmpty());

    // A null switch counts as an open gate, so even a part that asks for both is reached.
    QtLxIpcCompositePart noGates({}, {});
    auto any = QSharedPointer<RecordingPart>::create("any");
    noGates.addPart("any", any, true, true);
    noGates.processLx({{"name", "any"}});
    QCOMPARE(any->received.size(), 1);
    QVERIFY(noGates.areGatesOpen());
}

void TstLxIpcParts::compositeTellsPartsWhenGatesOpen()
{
    Switch hs(new QtToggleSwitchSimpleObject);
    QtLxIpcCompositePart c({}, hs);
    auto open = QSharedPointer<RecordingPart>::create("handshake");
    auto gated = QSharedPointer<RecordingPart>::create("g");
    c.addPart("handshake", open, false, false);
    c.addPart("g", gated, false, true);
    c.onConnectChanged(true);
    QCOMPARE(open->connectCalls, QList<bool> {true});
    QVERIFY(gated->connectCalls.isEmpty());
    hs->setSwitchedOn(true);
    QVERIFY(gated->connectCalls.isEmpty()); // one event-loop turn later
    QTRY_COMPARE_WITH_TIMEOUT(gated->connectCalls, QList<bool> {true}, 1000);
    hs->setSwitchedOn(false);
    QCoreApplication::processEvents();
    QCOMPARE(gated->connectCalls, QList<bool> {true}); // closing tells nothing
    // The gate is shut again by now, yet a part that was told of the connection must also learn of
    // its end.
    c.onConnectChanged(false);
    QCOMPARE(open->connectCalls, (QList<bool> {true, false}));
    QCOMPARE(gated->connectCalls, (QList<bool> {true, false}));
}

void TstLxIpcParts::compositeReadinessAndServerNeed()
{
    QtLxIpcCompositePart c({}, {});
    QSignalSpy ready(&c, &QtAbstractLxIpcPart::readyStateChanged);
    QSignalSpy need(&c, &QtAbstractLxIpcPart::requiringServerChanged);
    auto a = QSharedPointer<RecordingPart>::create("a");
    auto b = QSharedPointer<RecordingPart>::create("b");
    // These states are set before the parts are added, so addPart() itself has to take them into
    // account and signal the change.
    a->setReady(false);
    b->setRequiringServer(true);
    c.addPart("a", a, false, false);
    QVERIFY(!c.isReady());
    c.addPart("b", b, false, false);
    QVERIFY(c.isRequiringServer());
    // b drops out before a comes back, so the parts are not both ready until b returns. The two
    // signals are the loss when a was added and this return.
    b->setReady(false);
    a->setReady(true);
    QVERIFY(!c.isReady());
    b->setReady(true);
    QVERIFY(c.isReady());
    QCOMPARE(ready.count(), 2);
    // a takes over the need before b gives it up, so the combined value stays true and nothing is
    // signalled. Two changes remain: on when b was added, off when a lets go.
    a->setRequiringServer(true);
    b->setRequiringServer(false);
    QVERIFY(c.isRequiringServer());
    a->setRequiringServer(false);
    QVERIFY(!c.isRequiringServer());
    QCOMPARE(need.count(), 2);
}

void TstLxIpcParts::handshakeVerdicts_data()
{
    // The level the peer announces, the lowest level accepted and the expected outcome. An invalid
    // QVariant stands for a greeting without a level, which is refused even at a minimum of 1.
    QTest::addColumn<QVariant>("announced");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("level 2 by server") << QVariant(2) << 2 << true;
    QTest::newRow("level 1 by server") << QVariant(1) << 2 << false;
    QTest::newRow("level 1 by client") << QVariant(1) << 1 << true;
    QTest::newRow("nothing by client") << QVariant() << 1 << false;
}

void TstLxIpcParts::handshakeVerdicts()
{
    QFETCH(QVariant, announced);
    QFETCH(int, minimum);
    QFETCH(bool, accepted);
    Switch sw(new QtToggleSwitchSimpleObject);
    QtLxIpcHandshakePart part(sw, 3, minimum, 0);
    QSignalSpy out(&part, &QtAbstractLxIpcPart::sendLx);
    QSignalSpy finished(&part, &QtLxIpcHandshakePart::finished);
    part.onConnectChanged(true);
    QCOMPARE(out.count(), 1);
    // Taking the greeting out of the spy makes the next takeFirst() yield the verdict.
    const QVariantHash hello = out.takeFirst().at(0).value<QVariantHash>();
    QCOMPARE(hello.value("apiLevel").toInt(), 3);
    QCOMPARE(hello.value("reason").toString(), "handshake");

    QVariantHash peer {{"name", "handshake"}, {"reason", "handshake"}};
    if (announced.isValid())
        peer.insert("apiLevel", announced);
    part.processLx(peer);
    const QVariantHash verdict = out.takeFirst().at(0).value<QVariantHash>();
    QCOMPARE(verdict.value("result").toBool(), accepted);
    QCOMPARE(verdict.contains("error"), !accepted);
    if (!accepted)
        QCOMPARE(errorFromVariantHash(verdict.value("error").toHash()).code, 13);
    QCOMPARE(finished.count(), 0); // the peer's verdict is still missing

    // The peer approves in every row. Where the part itself refused, as with level 1 against a
    // minimum of 2, the outcome must still be false and the gate shut: one approval is not enough.
    part.processLx({{"name", "handshake"}, {"reason", "result"}, {"result", true}});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), accepted);
    QCOMPARE(sw->isSwitchedOn(), accepted);
}

void TstLxIpcParts::handshakeTimeoutAndReconnect()
{
    Switch sw(new QtToggleSwitchSimpleObject);
    QtLxIpcHandshakePart client(sw, 3, 1, 30);
    QSignalSpy finished(&client, &QtLxIpcHandshakePart::finished);
    client.onConnectChanged(true);
    QVERIFY(finished.wait(1000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!sw->isSwitchedOn());

    // Both ends over one wire: the gates open once both verdicts are in.
    Switch ssw(new QtToggleSwitchSimpleObject), csw(new QtToggleSwitchSimpleObject);
    QtLxIpcHandshakePart server(ssw, 3, 2, 0), c2(csw, 3, 1, 15000);
    wire(&server, &c2);
    // The server greets before the client has been told of the connection, so the client has to
    // cope with a message that comes this early.
    server.onConnectChanged(true);
    c2.onConnectChanged(true);
    QVERIFY(ssw->isSwitchedOn());
    QVERIFY(csw->isSwitchedOn());

    // After a reconnection the client keeps its gate until new verdicts arrive.
    c2.onConnectChanged(false);
    QVERIFY(csw->isSwitchedOn());
}

void TstLxIpcParts::passwordDelays()
{
    QtPasswordCheck real(QSharedPointer<FixedPasswordKeeper>::create("Secret"));
    real.setDelayStepMs(1000);
    QSignalSpy results(&real, &QtPasswordCheck::result);
    QList<qint64> waits;
    // Each try takes a fresh id, so none blocks another. Tries 0 to 31 wait 0, 1000, 2000 and so
    // on up to 30000 at try 30, and 30000 again at try 31, which shows the cap. No event loop runs
    // in between, so a failure counts when it is asked, not when it is answered.
    for (int i = 0; i < 32; ++i) {
        real.checkEqual(real.nextCheckId(), "secret"); // case matters
        waits << real.lastDelayMs();
    }
    QList<qint64> expected;
    for (int i = 0; i < 32; ++i)
        expected << qint64(qMin(i, 30)) * 1000;
    QCOMPARE(waits, expected);
    QCOMPARE(results.count(), 1); // only the first is answered at once
    QCOMPARE(results.at(0).at(1).toBool(), false);

    // A right password after three failures waits as long as the next failure would.
    QtPasswordCheck three(QSharedPointer<FixedPasswordKeeper>::create("Secret"));
    three.setDelayStepMs(10);
    QSignalSpy r3(&three, &QtPasswordCheck::result);
    for (int i = 0; i < 3; ++i)
        three.checkEqual(three.nextCheckId(), "x");
    // The failures waited 0, 10 and 20 ms, so this try waits 30 and its answer is the last of the
    // four to arrive; hence last() can be compared with its id.
    const int id = three.nextCheckId();
    three.checkEqual(id, "Secret");
    QCOMPARE(three.lastDelayMs(), 30);
    QTRY_COMPARE_WITH_TIMEOUT(r3.count(), 4, 1000);
    QCOMPARE(r3.last().at(0).toInt(), id);
    QCOMPARE(r3.last().at(1).toBool(), true);
    // The count starts over after a right password.
    three.checkEqual(three.nextCheckId(), "x");
    QCOMPARE(three.lastDelayMs(), 0);
}

void TstLxIpcParts::passwordSeriesForgivenAfterTenMinutes()
{
    qint64 now = 5000;
    QtPasswordCheck check(QSharedPointer<FixedPasswordKeeper>::create("pw"));
    // The check reads the time through this reference, so adding to now moves its clock without
    // any waiting. The variable is declared first and so outlives the check.
    check.setClock([&now] { return now; });
    for (int i = 0; i < 3; ++i)
        check.checkEqual(check.nextCheckId(), "no");
    // Ten minutes are 600000 ms, and one more puts the last failure just outside the period.
    // Within it, this fourth check would wait three steps.
    now += 600001;
    check.checkEqual(check.nextCheckId(), "pw");
    QCOMPARE(check.lastDelayMs(), 0);
}

void TstLxIpcParts::passwordHeldBackRetryGetsNoAnswer()
{
    QtPasswordCheck check(QSharedPointer<FixedPasswordKeeper>::create("pw"));
    check.setDelayStepMs(20);
    QSignalSpy results(&check, &QtPasswordCheck::result);
    // A fixed id in place of nextCheckId() makes the three calls tries of one connection. The
    // first is answered directly, the second after one step, and the third is dropped although its
    // password is right.
    check.checkEqual(1, "no");
    check.checkEqual(1, "no"); // held back 20 ms
    check.checkEqual(1, "pw"); // same connection while held back: no answer at all
    QTRY_COMPARE_WITH_TIMEOUT(results.count(), 2, 1000);
    // Outlasts the two steps, 40 ms, that a third try would usually wait, so a late answer would
    // show in the count.
    QTest::qWait(60);
    QCOMPARE(results.count(), 2);
}

void TstLxIpcParts::passwordUnsetNeverMatches()
{
    // Covers a keeper with a null password and no keeper at all. Two null QStrings compare equal,
    // so an unset password needs a refusal of its own; a plain comparison would report a match.
    for (const bool withKeeper : {true, false}) {
        QtPasswordCheck check(withKeeper ? QSharedPointer<FixedPasswordKeeper>::create(QString())
                                         : QSharedPointer<FixedPasswordKeeper>());
        QSignalSpy results(&check, &QtPasswordCheck::result);
        check.checkEqual(check.nextCheckId(), QString());
        QCOMPARE(results.count(), 1);
        QCOMPARE(results.at(0).at(1).toBool(), false);
    }
}

void TstLxIpcParts::passwordPartsAuthorize()
{
    auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<FixedPasswordKeeper>::create("pw"));
    check->setDelayStepMs(5);
    Switch serverGate(new QtToggleSwitchSimpleObject), clientGate(new QtToggleSwitchSimpleObject);
    QtLxIpcPasswordCheckServerPart server("auth", serverGate, check);
    QtLxIpcPasswordCheckClientPart client("auth", clientGate, "wrong");
    wire(&server, &client);
    QSignalSpy unauthorized(&client, &QtLxIpcPasswordCheckClientPart::unauthorized);
    QSignalSpy authorized(&client, &QtLxIpcPasswordCheckClientPart::authorized);

    // The stored password is tried without user action and forgotten when rejected.
    server.onConnectChanged(true);
    // The client sends its stored password inside this call. As a first failure it has no wait, so
    // the refusal is already back when the call returns.
    client.onConnectChanged(true);
    QCOMPARE(unauthorized.count(), 1);
    QVERIFY(!serverGate->isSwitchedOn());

    client.authorize("pw", true);
    QTRY_COMPARE_WITH_TIMEOUT(authorized.count(), 1, 1000); // held back one step after a failure
    QVERIFY(serverGate->isSwitchedOn());
    QVERIFY(clientGate->isSwitchedOn());

    // Another connection of the same server starts unauthorized; its stored password opens it.
    Switch gate2(new QtToggleSwitchSimpleObject), clientGate2(new QtToggleSwitchSimpleObject);
    QtLxIpcPasswordCheckServerPart server2("auth", gate2, check);
    QtLxIpcPasswordCheckClientPart client2("auth", clientGate2, "pw");
    wire(&server2, &client2);
    QSignalSpy authorized2(&client2, &QtLxIpcPasswordCheckClientPart::authorized);
    // Both server parts share one check, and the right password above reset its failure count, so
    // this answer comes without delay.
    client2.onConnectChanged(true);
    QCOMPARE(authorized2.count(), 1);
    QVERIFY(gate2->isSwitchedOn());

    // Disconnecting closes both ends' gates.
    server.onConnectChanged(false);
    client.onConnectChanged(false);
    QVERIFY(!serverGate->isSwitchedOn());
    QVERIFY(!clientGate->isSwitchedOn());
}

void TstLxIpcParts::passwordPartsWithoutStoredPassword()
{
    Switch gate(new QtToggleSwitchSimpleObject);
    QtLxIpcPasswordCheckClientPart client("auth", gate, QString());
    QSignalSpy out(&client, &QtAbstractLxIpcPart::sendLx);
    QSignalSpy unauthorized(&client, &QtLxIpcPasswordCheckClientPart::unauthorized);
    client.onConnectChanged(true);
    // Even without a stored password the client sends one message on connecting; the refusal that
    // follows must not trigger another.
    QCOMPARE(out.count(), 1);
    client.processLx({{"name", "auth"}, {"reason", "authorizationStatus"}, {"result", false}});
    QCOMPARE(unauthorized.count(), 1);
    QCOMPARE(out.count(), 1);
    client.processLx({{"name", "auth"}, {"reason", "AuthorizationStatus"}, {"result", true}});
    QVERIFY(!gate->isSwitchedOn()); // reasons are case-sensitive
}

void TstLxIpcParts::passwordsNeverReachTheLog()
{
    TestLogCapture log;
    const QString wrong = "wr0ngGuess-7731", right = "r1ghtSecret-5519";
    auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<FixedPasswordKeeper>::create(right));
    check->setDelayStepMs(1);

    // Both ends over message sockets, so framing and routing see the password too.
    Switch serverGate(new QtToggleSwitchSimpleObject), clientGate(new QtToggleSwitchSimpleObject);
    auto serverRoot = QSharedPointer<QtLxIpcCompositePart>::create(serverGate, Switch());
    auto clientRoot = QSharedPointer<QtLxIpcCompositePart>::create(clientGate, Switch());
    auto serverAuth = QSharedPointer<QtLxIpcPasswordCheckServerPart>::create("auth", serverGate, check);
    auto clientAuth = QSharedPointer<QtLxIpcPasswordCheckClientPart>::create("auth", clientGate, wrong);
    // Both flags are false because this part has to talk while the authentication gate is shut: it
    // is the one that opens it.
    serverRoot->addPart("auth", serverAuth, false, false);
    clientRoot->addPart("auth", clientAuth, false, false);
    auto ss = QSharedPointer<FakeLinkSocket>::create(), cs = QSharedPointer<FakeLinkSocket>::create();
    QtAbstractSocketLxIpc server(ss, serverRoot, 1, true), client(cs, clientRoot, 1, true);
    QSignalSpy authorized(clientAuth.data(), &QtLxIpcPasswordCheckClientPart::authorized);
    // Client bytes go first, so one pump carries a request over and brings an immediate reply
    // back.
    const auto pump = [&] {
        ss->device.feed(cs->device.takeWritten());
        cs->device.feed(ss->device.takeWritten());
    };
    ss->setConnected(true);
    cs->setConnected(true);
    pump();
    pump(); // the stored wrong password went out and was refused
    clientAuth->authorize(right, true);
    // The answer is held back after the earlier failure and nothing moves bytes by itself, so the
    // comma expression pumps again on each poll before it looks at the count.
    QTRY_VERIFY_WITH_TIMEOUT((pump(), authorized.count() == 1), 1000);
    QVERIFY(serverGate->isSwitchedOn());

    // A broken message carrying the password ends the connection with a log line.
    ss->device.feed(QCborValue(right).toCbor());
    QVERIFY(!ss->isConnected());

    const QString text = log.text();
    // Finding this line proves that the capture works; on an empty log the two checks below would
    // pass for nothing.
    QVERIFY2(text.contains("closing the connection"), qPrintable(text));
    QVERIFY(!text.contains(wrong));
    QVERIFY(!text.contains(right));
}

void TstLxIpcParts::errorRecordKeyValueForm()
{
    const AbstractError full(7, "GenericError", "src,12", "Größe ✓");
    const QVariantHash map = toVariantHash(full);
    QCOMPARE(map.size(), 4);
    QCOMPARE(map.value("code").typeId(), QMetaType::Int);
    const AbstractError back = errorFromVariantHash(map);
    QCOMPARE(back.code, 7);
    QCOMPARE(back.category, full.category);
    QCOMPARE(back.source, full.source);
    QCOMPARE(back.description, full.description);

    // No error is an empty map, whatever the text said.
    QVERIFY(toVariantHash(AbstractError(0, "", "", "lost")).isEmpty());
    QVERIFY(!errorFromVariantHash({}).isError());
    // Missing keys read as zero or empty text, so a partial map still converts.
    const AbstractError codeOnly = errorFromVariantHash({{"code", 5}});
    QCOMPARE(codeOnly.code, 5);
    QVERIFY(codeOnly.category.empty() && codeOnly.source.empty() && codeOnly.description.empty());
    const AbstractError noCode = errorFromVariantHash({{"description", "d"}});
    QCOMPARE(noCode.code, 0);
    QCOMPARE(noCode.description, std::string("d"));
    // Empty texts are written, not left out.
    QCOMPARE(toVariantHash(AbstractError(3, "", "", "")).size(), 4);
}

void TstLxIpcParts::randomStrings()
{
    int digits = 0;
    for (int i = 0; i < 200; ++i) {
        const QString s = generateRandomString(8);
        QCOMPARE(s.size(), 8);
        for (QChar ch : s) {
            QVERIFY((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z'));
            digits += ch.isDigit();
        }
    }
    // About a quarter are digits (400 of 1600); far from the 10/36 of a plain draw.
    QVERIFY(digits > 300 && digits < 500);
}

// Supplies main() with the application object that timers and event processing rely on. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstLxIpcParts)
#include "tst_lxipcparts.moc"
