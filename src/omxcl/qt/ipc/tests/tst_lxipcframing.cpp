/*
 * Checks the wire format byte by byte in both encodings: length-prefixed QDataStream frames, with
 * or without a header, and CBOR byte strings inside an array that stays open. Tests feed bytes
 * into a fake socket's device and look at the signals, the written bytes and the number of aborts.
 * The first group works on the basic framing class through Channel; the second uses the message
 * class, which turns payloads into hashes and passes them to a part. Broken input is expected to
 * give one fatal error and one abort.
 */
#include <QCborValue>
#include <QDataStream>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include "fakelink.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketbasicipc.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipccompositepart.h"

namespace {
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Twelve bytes: the eight-byte marker and four zero bytes. The CBOR form has the same marker as an
// integer (1b), after 9f for an array of open length and before a zero, eleven bytes in all. Since
// that array is left open, each message follows as its next element.
const char* const dataStreamHeader = "1234faacddee019700000000";
const char* const cborHeader = "9f1b1234faacddee019700";

// A part that records what reaches it.
class FramingRecordingPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    using QtAbstractLxIpcPart::QtAbstractLxIpcPart;
    void processLx(QVariantHash hash) override { received.append(hash); }
    void onConnectChanged(bool connected) override
    {
        // The base class must learn of the change first, since greetingFollowsHeader checks
        // isConnected() on this part, and the greeting is sent from within the connect
        // notification.
        QtAbstractLxIpcPart::onConnectChanged(connected);
        if (connected && !greeting.isEmpty())
            emit sendLx(greeting);
    }
    QList<QVariantHash> received;
    QVariantHash greeting;
};

// A framing object on a fake socket, with spies attached before anything is connected. The member
// order matters: ipc is built from socket and the spies from ipc, and they are destroyed in
// reverse.
struct Channel
{
    Channel(int headerMode, bool cbor)
        : socket(QSharedPointer<FakeLinkSocket>::create()), ipc(socket, headerMode, cbor),
          messages(&ipc, &QtAbstractSocketBasicIpc::received), errors(&ipc, &QtAbstractSocketBasicIpc::fatalError)
    {
    }
    QSharedPointer<FakeLinkSocket> socket;
    QtAbstractSocketBasicIpc ipc;
    QSignalSpy messages;
    QSignalSpy errors;

    QList<QByteArray> got() const
    {
        QList<QByteArray> r;
        for (const auto& m : messages)
            r << m.at(0).toByteArray();
        return r;
    }
    // Check errors.count() first, as an index beyond the recorded errors is out of range.
    AbstractError error(int i = 0) const { return errors.at(i).at(0).value<AbstractError>(); }
};
}

class TstLxIpcFraming : public QObject
{
    Q_OBJECT
private slots:
    void writesExactBytes_data();
    void writesExactBytes();
    void readsSplitAndJoinedFrames_data();
    void readsSplitAndJoinedFrames();
    void wrongMarkerIsFatal_data();
    void wrongMarkerIsFatal();
    void oversizedFramesAreRefused_data();
    void oversizedFramesAreRefused();
    void readsBytesBufferedBeforeConstruction();
    void reconnectionStartsAfresh();

    void messagesRoundTrip_data();
    void messagesRoundTrip();
    void emptyMapsAndKeepAlives();
    void brokenCborMessageIsFatal();
    void undecodableDataStreamFrameDropsTheConnection();
    void greetingFollowsHeader();
    void peerBeforeGatesMaySendOnlySmallMessages();
};

// In plain frames the length is four big-endian bytes, so "abc" becomes 00000003 616263. CBOR puts
// lengths up to 23 into the first byte, 0x40 + 3 = 43 for "abc". The rows with 24 and 256 bytes
// are the first sizes that need one length byte (58 18) and two (59 0100).
void TstLxIpcFraming::writesExactBytes_data()
{
    QTest::addColumn<int>("headerMode");
    QTest::addColumn<bool>("cbor");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("frame") << 0 << false << QByteArray("abc") << hex("00000003616263");
    QTest::newRow("empty frame is not written") << 0 << false << QByteArray() << QByteArray();
    QTest::newRow("frame after header") << 1 << false << QByteArray("abc")
                                        << hex(dataStreamHeader) + hex("00000003616263");
    QTest::newRow("cbor") << 1 << true << QByteArray("abc") << hex(cborHeader) + hex("43616263");
    QTest::newRow("cbor empty") << 1 << true << QByteArray() << hex(cborHeader) + hex("40");
    QTest::newRow("cbor 24 bytes") << 1 << true << QByteArray(24, 'x')
                                   << hex(cborHeader) + hex("5818") + QByteArray(24, 'x');
    QTest::newRow("cbor 256 bytes") << 1 << true << QByteArray(256, 'y')
                                    << hex(cborHeader) + hex("590100") + QByteArray(256, 'y');
}

void TstLxIpcFraming::writesExactBytes()
{
    QFETCH(int, headerMode);
    QFETCH(bool, cbor);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, wire);
    Channel c(headerMode, cbor);
    // Must be dropped and not queued: had it been kept, it would show up in the comparison with
    // wire after the connection is made.
    c.ipc.send("dropped while disconnected");
    QCOMPARE(c.socket->device.takeWritten(), QByteArray());
    c.socket->setConnected(true);
    c.ipc.send(message);
    QCOMPARE(c.socket->device.takeWritten().toHex(), wire.toHex());
}

void TstLxIpcFraming::readsSplitAndJoinedFrames_data()
{
    QTest::addColumn<int>("headerMode");
    QTest::addColumn<bool>("cbor");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QList<QByteArray>>("messages");
    const QList<QByteArray> abcDe {"abc", "de"};
    // Two frames back to back: length 3 with abc, then length 2 with de.
    QTest::newRow("frames") << 0 << false << hex("00000003616263000000026465") << abcDe;
    // The reader delivers an empty frame as an empty message, although the writer does not produce
    // one in this mode.
    QTest::newRow("zero-length frame") << 0 << false << hex("0000000000000001ff")
                                       << QList<QByteArray> {"", "\xff"};
    QTest::newRow("frames after header") << 1 << false << hex(dataStreamHeader) + hex("00000003616263000000026465")
                                         << abcDe;
    QTest::newRow("cbor") << 1 << true << hex(cborHeader) + hex("43616263426465") << abcDe;
    // 40 is an empty byte string. 5f opens a chunked one, made of 42 "ab" and 41 "c" and closed by
    // ff, which must arrive as the single message abc. A plain string with de follows.
    QTest::newRow("cbor empty and chunked") << 1 << true << hex(cborHeader) + hex("405f4261624163ff426465")
                                            << QList<QByteArray> {"", "abc", "de"};
}

void TstLxIpcFraming::readsSplitAndJoinedFrames()
{
    QFETCH(int, headerMode);
    QFETCH(bool, cbor);
    QFETCH(QByteArray, wire);
    QFETCH(QList<QByteArray>, messages);
    {
        // First case: all the bytes arrive in one go, and one notification has to yield every
        // message.
        Channel joined(headerMode, cbor);
        joined.socket->setConnected(true);
        joined.socket->device.feed(wire);
        QCOMPARE(joined.got(), messages);
    }
    Channel split(headerMode, cbor);
    split.socket->setConnected(true);
    // Second case: the last byte is held back. In every row it belongs to the last message, so all
    // messages but that one must be there already, and the last must wait for its final byte.
    split.socket->device.trickle(wire.left(wire.size() - 1));
    QCOMPARE(split.got(), messages.mid(0, messages.size() - 1));
    split.socket->device.trickle(wire.right(1));
    QCOMPARE(split.got(), messages);
    QCOMPARE(split.errors.count(), 0);
}

void TstLxIpcFraming::wrongMarkerIsFatal_data()
{
    QTest::addColumn<bool>("cbor");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("code");
    // These are twelve bytes, the full size of the header, so the reader has enough to judge it.
    // Errors in the plain framing carry code 2, those in CBOR code 1.
    QTest::newRow("frames without header") << false << hex("00000003616263000000000000") << 2;
    // The array opens correctly, but its first element is a byte string where the marker integer
    // belongs. In the next row the integer is there but ends in 98 instead of 97.
    QTest::newRow("cbor without header") << true << hex("9f43616263") << 1;
    QTest::newRow("cbor wrong marker") << true << hex("9f1b1234faacddee019800") << 1;
    // a0 is an empty map, so not even the outer array is there.
    QTest::newRow("cbor not an array") << true << hex("a0") << 1;
    // The header is right, but 63 starts a text string of three bytes. Messages must be byte
    // strings, which would be 43 here.
    QTest::newRow("cbor text message") << true << hex(cborHeader) + hex("63616263") << 1;
}

void TstLxIpcFraming::wrongMarkerIsFatal()
{
    QFETCH(bool, cbor);
    QFETCH(QByteArray, wire);
    QFETCH(int, code);
    Channel c(1, cbor);
    c.socket->setConnected(true);
    c.socket->device.feed(wire);
    QCOMPARE(c.errors.count(), 1);
    QCOMPARE(c.error().code, code);
    QCOMPARE(QByteArray::fromStdString(c.error().category), "GenericError");
    // Besides reporting the error, the object has to cut the connection, because the stream cannot
    // be followed any further.
    QCOMPARE(c.socket->aborts, 1);
    QCOMPARE(c.messages.count(), 0);
}

void TstLxIpcFraming::oversizedFramesAreRefused_data()
{
    QTest::addColumn<bool>("cbor");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<int>("code");
    // Only the length arrives: the refusal must not wait for (or buffer) the payload.
    QTest::newRow("frame above limit") << false << hex("00000401") << 2;
    // Read as a signed 32-bit number this length is -1, which a check against the upper limit
    // alone would let through.
    QTest::newRow("negative length") << false << hex("ffffffff") << 2;
    // 5a announces a four-byte length, here 0x401 = 1025, one above the limit of 1024.
    QTest::newRow("cbor above limit") << true << hex(cborHeader) + hex("5a00000401") << 1;
    // 5b announces an eight-byte length, here 8589934591, which does not fit into 32 bits. Cutting
    // it down before the comparison would lose its real size.
    QTest::newRow("cbor huge declared") << true << hex(cborHeader) + hex("5b00000001ffffffff") << 1;
    // Three empty chunks, then two of 0x258 = 600 bytes and no closing ff. Each chunk is below the
    // limit, but 600 + 600 = 1200 exceeds 1024, so the limit has to apply to the sum collected so
    // far.
    QTest::newRow("cbor endless chunks") << true << hex(cborHeader) + "\x5f" + QByteArray(3, '\x40') +
                                                QByteArray::fromHex("59 0258") + QByteArray(600, 'a') +
                                                QByteArray::fromHex("59 0258") + QByteArray(600, 'b')
                                         << 1;
}

void TstLxIpcFraming::oversizedFramesAreRefused()
{
    QFETCH(bool, cbor);
    QFETCH(QByteArray, wire);
    QFETCH(int, code);
    // The plain rows hold no header, so they need header mode 0; the CBOR rows start with one.
    Channel c(cbor ? 1 : 0, cbor);
    c.ipc.setMessageSizeLimit([] { return qint64(1024); });
    c.socket->setConnected(true);
    c.socket->device.feed(wire);
    QCOMPARE(c.errors.count(), 1);
    QCOMPARE(c.error().code, code);
    QCOMPARE(c.socket->aborts, 1);
    QCOMPARE(c.messages.count(), 0);

    // Exactly at the limit is fine.
    Channel ok(0, false);
    ok.ipc.setMessageSizeLimit([] { return qint64(1024); });
    ok.socket->setConnected(true);
    // 0x400 is 1024, so this shows that the limit itself is still allowed.
    ok.socket->device.feed(hex("00000400") + QByteArray(1024, 'z'));
    QCOMPARE(ok.messages.count(), 1);
}

void TstLxIpcFraming::readsBytesBufferedBeforeConstruction()
{
    auto socket = QSharedPointer<FakeLinkSocket>::create();
    socket->setConnected(true);
    // These bytes arrive before anyone listens to the socket, so no further read notification will
    // announce them.
    socket->device.feed(hex("00000003616263"));
    QtAbstractSocketBasicIpc ipc(socket, 0, false);
    QSignalSpy messages(&ipc, &QtAbstractSocketBasicIpc::received);
    // The spy can be attached only after construction, so the buffered message has to be delivered
    // later, from the event loop.
    QVERIFY(messages.wait(500));
    QCOMPARE(messages.at(0).at(0).toByteArray(), "abc");
}

void TstLxIpcFraming::reconnectionStartsAfresh()
{
    Channel c(1, false);
    c.socket->setConnected(true);
    QCOMPARE(c.socket->device.takeWritten().toHex(), QByteArray(dataStreamHeader));
    // After a full header comes a frame that announces three bytes and delivers one, which leaves
    // the reader in the middle of a message when the connection ends.
    c.socket->device.feed(hex(dataStreamHeader) + hex("0000000361"));
    c.socket->setConnected(false);
    c.socket->device.readAll(); // what a new connection's device would not hold
    c.socket->setConnected(true);
    QCOMPARE(c.socket->device.takeWritten().toHex(), QByteArray(dataStreamHeader));
    // The header is expected again; the unfinished message is gone.
    c.socket->device.feed(hex("00000001ff00000001ff0000"));
    QCOMPARE(c.errors.count(), 1);
    QCOMPARE(c.error().code, 2);
}

void TstLxIpcFraming::messagesRoundTrip_data()
{
    QTest::addColumn<bool>("cbor");
    QTest::newRow("data stream") << false;
    QTest::newRow("cbor") << true;
}

void TstLxIpcFraming::messagesRoundTrip()
{
    QFETCH(bool, cbor);
    auto sa = QSharedPointer<FakeLinkSocket>::create();
    auto sb = QSharedPointer<FakeLinkSocket>::create();
    auto pa = QSharedPointer<FramingRecordingPart>::create();
    auto pb = QSharedPointer<FramingRecordingPart>::create();
    QtAbstractSocketLxIpc a(sa, pa, 1, cbor), b(sb, pb, 1, cbor);
    sa->setConnected(true);
    sb->setConnected(true);
    // Needs more than 32 bits, so a number narrowed on the way would be noticed.
    const qint64 big = Q_INT64_C(0x123456789ab);
    // The byte array starts with a zero byte, so its length is given explicitly; taken as a C
    // string it would be empty.
    const QVariantHash msg {{"name", "part"},
                            {"reason", "r"},
                            {"big", big},
                            {"flag", true},
                            {"bytes", QByteArray("\x00\x01", 2)},
                            {"nested", QVariantMap {{"k", 1}}}};
    emit pa->sendLx(msg);
    // Carries a's header and message to b. The next line hands b's own header to a, as a real link
    // would.
    sb->device.feed(sa->device.takeWritten());
    sa->device.feed(sb->device.takeWritten());
    QCOMPARE(pb->received.size(), 1);
    const QVariantHash got = pb->received.at(0);
    QCOMPARE(got.value("name").toString(), "part");
    QCOMPARE(got.value("big").toLongLong(), big);
    QCOMPARE(got.value("flag").toBool(), true);
    QCOMPARE(got.value("bytes").toByteArray(), QByteArray("\x00\x01", 2));
    QCOMPARE(got.value("nested").typeId(), QMetaType::QVariantMap);
    QCOMPARE(got.value("nested").toMap().value("k").toInt(), 1);
    // The number types differ by encoding: the data stream keeps an int as an int, while CBOR has
    // just integers, which come back as 64-bit. Code that reads messages should convert values and
    // not compare type ids.
    if (cbor)
        QCOMPARE(got.value("big").typeId(), QMetaType::LongLong);
    else
        QCOMPARE(got.value("nested").toMap().value("k").typeId(), QMetaType::Int);
}

void TstLxIpcFraming::emptyMapsAndKeepAlives()
{
    // In CBOR the keep-alive is the byte string with no content, 40, whereas an empty map still
    // has an encoded payload. That is how b can tell them apart.
    for (const bool cbor : {false, true}) {
        auto sa = QSharedPointer<FakeLinkSocket>::create();
        auto sb = QSharedPointer<FakeLinkSocket>::create();
        auto pb = QSharedPointer<FramingRecordingPart>::create();
        QtAbstractSocketLxIpc a(sa, QSharedPointer<FramingRecordingPart>::create(), 1, cbor), b(sb, pb, 1, cbor);
        QSignalSpy keepAlives(&b, &QtAbstractSocketLxIpc::gotKeepAliveMessage);
        sa->setConnected(true);
        sb->setConnected(true);
        a.send(QVariantHash());
        a.sendKeepAliveMessage();
        sb->device.feed(sa->device.takeWritten());
        // Data-stream mode transmits neither; CBOR carries both, and tells them apart.
        QCOMPARE(pb->received.size(), cbor ? 1 : 0);
        QCOMPARE(keepAlives.count(), cbor ? 1 : 0);
        if (cbor)
            QVERIFY(pb->received.at(0).isEmpty());
    }
}

void TstLxIpcFraming::brokenCborMessageIsFatal()
{
    // a1 promises a map with one pair and ends there, a0a0 has a second map after the first, and
    // ff is a break with nothing to close.
    for (const QByteArray& payload : {hex("a1"), hex("a0a0"), hex("ff")}) {
        auto s = QSharedPointer<FakeLinkSocket>::create();
        auto p = QSharedPointer<FramingRecordingPart>::create();
        QtAbstractSocketLxIpc ipc(s, p, 1, true);
        QSignalSpy errors(&ipc, &QtAbstractSocketLxIpc::fatalError);
        s->setConnected(true);
        // Wrapping the payload gives a correct byte string, so the framing layer accepts it and
        // the error has to come from decoding the message.
        QByteArray element = QCborValue(payload).toCbor();
        s->device.feed(hex(cborHeader) + element);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<AbstractError>().code, 1);
        QCOMPARE(s->aborts, 1);
        QVERIFY(p->received.isEmpty());
    }
    // Valid CBOR that is no map arrives as an empty map.
    auto s = QSharedPointer<FakeLinkSocket>::create();
    auto p = QSharedPointer<FramingRecordingPart>::create();
    QtAbstractSocketLxIpc ipc(s, p, 1, true);
    s->setConnected(true);
    // The inner toCbor encodes the number 5 and the outer one wraps those bytes as a message.
    s->device.feed(hex(cborHeader) + QCborValue(QCborValue(5).toCbor()).toCbor());
    QCOMPARE(p->received.size(), 1);
    QVERIFY(p->received.at(0).isEmpty());
}

// QDataStream reserves what a list's count says: 17 bytes from a peer asked
// for gigabytes and ended the process. Such a frame, one that does not decode
// and one with bytes after its map end the connection, as broken CBOR does,
// and never reach the parts as an empty request.
void TstLxIpcFraming::undecodableDataStreamFrameDropsTheConnection()
{
    // Written by hand in the data stream's layout: one map entry, its key, the type id of a list,
    // a null flag of 0, and then a count of 0x7fffffff elements, none of which follow.
    QByteArray hugeCount;
    {
        QDataStream stream(&hugeCount, QIODevice::WriteOnly);
        // The layout depends on the stream version, so it is fixed here.
        stream.setVersion(QDataStream::Qt_5_12);
        stream << quint32(1) << QStringLiteral("k") << quint32(QMetaType::QVariantList) << qint8(0)
               << quint32(0x7fffffff);
    }
    const QVariantHash next{{QStringLiteral("name"), QStringLiteral("n")}};
    const QByteArray good = QtAbstractSocketLxIpc::encode(next, false);
    // After the huge count come a complete map with one extra byte, two bytes that cannot hold the
    // four-byte entry count, and a map cut off after five bytes, just past that count.
    const QList<QByteArray> bad{hugeCount, good + QByteArray(1, 'x'), QByteArray("\x00\x00", 2), good.left(5)};
    for (const QByteArray& message : bad) {
        auto s = QSharedPointer<FakeLinkSocket>::create();
        auto p = QSharedPointer<FramingRecordingPart>::create();
        QtAbstractSocketLxIpc ipc(s, p, 0, false);
        QSignalSpy errors(&ipc, &QtAbstractSocketLxIpc::fatalError);
        s->setConnected(true);
        QByteArray wire;
        // A good message follows the bad one in the same feed. It must not be delivered either, so
        // nothing may be processed once the connection has been given up.
        for (const QByteArray& m : {message, good}) {
            QByteArray length(4, Qt::Uninitialized);
            qToBigEndian<qint32>(qint32(m.size()), length.data());
            wire += length + m;
        }
        s->device.feed(wire);
        QVERIFY2(p->received.isEmpty(), message.toHex().constData());
        QCOMPARE(errors.count(), 1);
        // The frame length was fine and the content was not, so the code is 1, as for a broken
        // CBOR message, and not the 2 of a framing error.
        QCOMPARE(errors.at(0).at(0).value<AbstractError>().code, 1);
        QCOMPARE(s->aborts, 1);
    }
    // A whole map alone still arrives.
    auto s = QSharedPointer<FakeLinkSocket>::create();
    auto p = QSharedPointer<FramingRecordingPart>::create();
    QtAbstractSocketLxIpc ipc(s, p, 0, false);
    s->setConnected(true);
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian<qint32>(qint32(good.size()), length.data());
    s->device.feed(length + good);
    // Compares the whole list, so the message must arrive exactly once and unchanged.
    QCOMPARE(p->received, QList<QVariantHash>{next});
    QCOMPARE(s->aborts, 0);
}

void TstLxIpcFraming::greetingFollowsHeader()
{
    auto s = QSharedPointer<FakeLinkSocket>::create();
    auto p = QSharedPointer<FramingRecordingPart>::create();
    p->greeting = {{"name", "x"}};
    QtAbstractSocketLxIpc ipc(s, p, 1, false);
    s->setConnected(true);
    const QByteArray written = s->device.takeWritten();
    // The part sends its greeting while it is being told of the connection, so the header must be
    // written before the parts are notified. A size above 16 means 12 header bytes, a 4-byte
    // length and some content.
    QCOMPARE(written.left(12).toHex(), QByteArray(dataStreamHeader));
    QVERIFY(written.size() > 16);
    QVERIFY(p->isConnected());
}

void TstLxIpcFraming::peerBeforeGatesMaySendOnlySmallMessages()
{
    auto gate = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    // The password switch is left null, so the handshake gate alone decides here.
    auto root = QSharedPointer<QtLxIpcCompositePart>::create(QSharedPointer<QtToggleSwitchObject>(), gate);
    auto s = QSharedPointer<FakeLinkSocket>::create();
    QtAbstractSocketLxIpc ipc(s, root, 0, false);
    QSignalSpy errors(&ipc, &QtAbstractSocketLxIpc::fatalError);
    s->setConnected(true);
    QByteArray length(4, 0);
    // Announces one byte more than a peer may send before the gates open. No payload is needed, as
    // the length alone is judged.
    qToBigEndian<qint32>(qint32(QtAbstractSocketLxIpc::maxUntrustedMessageSize + 1), length.data());
    // Opened after connecting, so the limit has to be looked up when a length arrives and not once
    // per connection.
    gate->setSwitchedOn(true);
    s->device.feed(length); // accepted: the gate is open
    QCOMPARE(errors.count(), 0);

    s->setConnected(false);
    gate->setSwitchedOn(false);
    // Removes what may be left of the first length, so that the second connection starts with an
    // empty device.
    s->device.readAll();
    s->setConnected(true);
    s->device.feed(length);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(s->aborts, 1);
}

// The moc output is included after this line because classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(TstLxIpcFraming)
#include "tst_lxipcframing.moc"
