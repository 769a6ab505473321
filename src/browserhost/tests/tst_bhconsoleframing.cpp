/*
 * Tests the framing of messages in both directions over real pipes. For receiving, a rig runs
 * ConsoleMessagesReceiver on its own thread and collects its signals on the test's thread while
 * the test writes raw bytes. For sending, ConsoleMessagesSender writes into a pipe that is drained
 * until its write end closes, and the bytes are compared. The flag values differ between the two
 * classes: for the receiver 1 is URI, 2 base64 and 4 a decimal length, while for the sender 4 is
 * URI and 8 base64.
 */
#include <QtTest>

#include "bhtestframes.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "console/consolemessagesreceiver.h"
#include "console/consolemessagessender.h"

namespace {

// A receiver on its own thread reading one end of a pipe; the test writes
// the other end.
class FramingReceiverRig
{
public:
    // With the default limit of 0 messages keep coming without a call to messageHandled(); a
    // positive limit sets how many may be open at once.
    explicit FramingReceiverRig(uint flags = 0, int unhandledLimit = 0)
    {
        if (::pipe2(fds, O_CLOEXEC) != 0)
            qFatal("pipe");
        receiver = new ConsoleMessagesReceiver(fds[0]);
        receiver->setUnhandledMessagesLimit(unhandledLimit);
        // Set before the receiver moves to its thread and starts, so the flags already hold for
        // the first message.
        receiver->enableFlags(flags, true);
        // The context object lives on the test's thread, so these signals are queued to it. The
        // fields change only while the test runs its event loop, and no lock is needed.
        QObject::connect(receiver, &ConsoleMessagesReceiver::gotMessage, &context,
                         [this](const QString& m) { messages.append(m); });
        QObject::connect(receiver, &ConsoleMessagesReceiver::gotInvalidMessageLength, &context, [this] { ++invalid; });
        QObject::connect(receiver, &ConsoleMessagesReceiver::finished, &context, [this] { ++finished; });
        receiver->moveToThread(&thread);
        thread.start();
        receiver->start();
    }
    // The order matters: stop() ends a read that may be blocked, the thread is then waited for,
    // and only after that can the receiver be deleted and its descriptor closed.
    ~FramingReceiverRig()
    {
        receiver->stop();
        thread.quit();
        thread.wait();
        delete receiver;
        closeInput();
        ::close(fds[0]);
    }
    // Expects the pipe to take all bytes in one call, which holds for the short inputs used here.
    void write(const QByteArray& bytes) { QCOMPARE(::write(fds[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }
    // Called by tests to signal the end of input and again by the destructor; the -1 keeps the
    // descriptor from being closed twice.
    void closeInput()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    // Runs the event loop while waiting, which is also what delivers the queued messages.
    bool waitFinished() { return QTest::qWaitFor([this] { return finished > 0; }, 5000); }

    // The read end comes first, then the write end.
    int fds[2] = {-1, -1};
    QThread thread;
    QObject context;
    ConsoleMessagesReceiver* receiver = nullptr;
    QStringList messages;
    int invalid = 0;
    int finished = 0;
};

// Everything until the write end closes.
QByteArray drainAndClose(int fd)
{
    QByteArray out;
    char buffer[65536];
    ssize_t n;
    // A read returns 0 only when every write end is closed, so the writer has to close its own or
    // this never ends.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Returns all bytes that one send puts on the pipe; the replacement is used only when sending as
// an answer.
QByteArray sentBytes(uint flags, const QString& text, const QString& replacement = QString(), bool asAnswer = false)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    // The sender writes from a thread of its own while this one drains the pipe.
    std::thread writer([&] {
        {
            // The inner block destroys the sender before its descriptor is closed.
            ConsoleMessagesSender sender(fds[1]);
            sender.enableFlags(flags, true);
            if (asAnswer)
                sender.sendAnswer(text, replacement);
            else
                sender.sendMessage(text);
        }
        ::close(fds[1]);
    });
    // Draining has to come before the join: a text larger than the pipe's buffer blocks the writer
    // until someone reads.
    const QByteArray out = drainAndClose(fds[0]);
    writer.join();
    return out;
}

} // namespace

class TestBhConsoleFraming : public QObject
{
    Q_OBJECT
private slots:
    void receivesFrames_data();
    void receivesFrames();
    void rejectsLengthsBeyondTheBound_data();
    void rejectsLengthsBeyondTheBound();
    void receiveFlagChangeAppliesFromTheSecondMessage();
    void readerStaysOneMessageAheadOfItsConsumer();
    void stopEndsABlockedRead();
    void sendsFrames_data();
    void sendsFrames();
    void neverSendsMoreThanTheBrowserTakes();
    void sendsFromTheSendersThreadInOrder();
};

void TestBhConsoleFraming::receivesFrames_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("messages");
    const QByteArray bin5 = QByteArray::fromHex("05000000");
    QTest::newRow("binary hello") << 0u << bin5 + "hello" << QStringList{"hello"};
    // In binary framing a length of 0 is a real, empty message and the next frame is still read.
    QTest::newRow("empty frame, reading goes on")
        << 0u << bhBinaryFrame("") + bhBinaryFrame("x") << QStringList{"", "x"};
    // The length promises 10 bytes and 3 come; this counts as the end of input, not as an invalid
    // length.
    QTest::newRow("cut short") << 0u << QByteArray::fromHex("0a000000") + "abc" << QStringList{};
    QTest::newRow("three length bytes") << 0u << QByteArray::fromHex("050000") << QStringList{};
    QTest::newRow("decimal 5 hello") << 4u << QByteArray("5 hello") << QStringList{"hello"};
    // Unlike in binary framing, a decimal 0 ends the reading, with no message and no report.
    QTest::newRow("decimal 0") << 4u << QByteArray("0 hello") << QStringList{};
    QTest::newRow("decimal nothing") << 4u << QByteArray() << QStringList{};
    // The field runs up to the blank and its leading digits count, so 12 bytes are read.
    QTest::newRow("decimal 12x") << 4u << QByteArray("12x 0123456789ab") << QStringList{"0123456789ab"};
    // A line end before the number is skipped, but a blank there leaves an empty field and ends
    // the reading.
    QTest::newRow("decimal line end first") << 4u << QByteArray("\n2 ok") << QStringList{"ok"};
    QTest::newRow("decimal blank first") << 4u << QByteArray(" 2 ok") << QStringList{};
    // A complete escape is decoded and one cut short is kept as it stands.
    QTest::newRow("uri a%41%4") << 1u << bhBinaryFrame("a%41%4") << QStringList{"aA%4"};
    QTest::newRow("uri %zz") << 1u << bhBinaryFrame("%zz+") << QStringList{"%zz+"};
    QTest::newRow("base64 good") << 2u << bhBinaryFrame("aGVsbG8=") << QStringList{"hello"};
    QTest::newRow("base64 json") << 2u << bhBinaryFrame(QByteArray(R"({"id":"ab","type":"x"})").toBase64())
                                 << QStringList{R"({"id":"ab","type":"x"})"};
    QTest::newRow("base64 then line end") << 2u << bhBinaryFrame("aGVsbG8=\r\n") << QStringList{"hello"};
    // Seven characters are no whole number of groups; the message is still delivered, but empty.
    QTest::newRow("base64 cut") << 2u << bhBinaryFrame("aGVsbG8") << QStringList{""};
    QTest::newRow("base64 early padding") << 2u << bhBinaryFrame("aGVsb=8=") << QStringList{""};
    // "aGVs" gives "hel"; the next group starts with padding, so decoding stops there and keeps
    // what it has.
    QTest::newRow("base64 stops at a group outside") << 2u << bhBinaryFrame("aGVs=G8=") << QStringList{"hel"};
    // With both flags only base64 is undone: "JTQx" becomes "%41" and is not decoded further to
    // "A".
    QTest::newRow("base64 before uri") << 3u << bhBinaryFrame("JTQx") << QStringList{"%41"};
    QTest::newRow("not utf-8") << 0u << bhBinaryFrame("a\xff" "b") << QStringList{QString("a") + QChar(0xfffd) + "b"};
}

void TestBhConsoleFraming::receivesFrames()
{
    QFETCH(uint, flags);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, messages);
    FramingReceiverRig rig(flags);
    rig.write(input);
    rig.closeInput();
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.messages, messages);
    QCOMPARE(rig.invalid, 0);
    // Leaves time for a second finished signal, which would be a mistake, to show up.
    QTest::qWait(20);
    QCOMPARE(rig.finished, 1);
}

void TestBhConsoleFraming::rejectsLengthsBeyondTheBound_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("invalidReports");
    // The smallest length that must be refused, written below as little-endian bytes.
    const quint32 over = quint32(ConsoleMessagesReceiver::maxMessageLength) + 1;
    QByteArray overLength(4, '\0');
    for (int i = 0; i < 4; ++i)
        overLength[i] = char((over >> (8 * i)) & 0xff);
    // The frame after the bad length is sound but must not be read, since nothing tells where it
    // would start.
    QTest::newRow("binary 16 MiB + 1") << 0u << bhBinaryFrame("ok") + overLength + bhBinaryFrame("no") << QStringList{"ok"} << 1;
    QTest::newRow("binary 4 GiB") << 0u << QByteArray::fromHex("ffffffff") << QStringList{} << 1;
    // These bytes are 0x01000000, exactly the bound, so the length is accepted and the input
    // merely ends too soon.
    QTest::newRow("binary 16 MiB waits for its bytes") << 0u << QByteArray::fromHex("00000001") + "abc" << QStringList{} << 0;
    QTest::newRow("decimal negative") << 4u << QByteArray("2 ok-5 hello") << QStringList{"ok"} << 1;
    QTest::newRow("decimal over the bound") << 4u << QByteArray("16777217 x") << QStringList{} << 1;
    // The length field may have 32 bytes: 33 digits are refused, while 31 zeros and a "2" still
    // read as 2.
    QTest::newRow("decimal field of 33 bytes") << 4u << QByteArray(33, '1') + " x" << QStringList{} << 1;
    QTest::newRow("decimal field of 32 bytes") << 4u << QByteArray(31, '0') + "2 ok" << QStringList{"ok"} << 0;
}

// Reading stops as at the end of input, with one report of the bad length.
void TestBhConsoleFraming::rejectsLengthsBeyondTheBound()
{
    QFETCH(uint, flags);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, messages);
    QFETCH(int, invalidReports);
    FramingReceiverRig rig(flags);
    rig.write(input);
    rig.closeInput();
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.messages, messages);
    QCOMPARE(rig.invalid, invalidReports);
}

void TestBhConsoleFraming::receiveFlagChangeAppliesFromTheSecondMessage()
{
    FramingReceiverRig rig;
    rig.write(bhBinaryFrame("first"));
    QVERIFY(QTest::qWaitFor([&] { return rig.messages.size() == 1; }, 5000));
    // The reader re-armed before "first" left it: this change queues behind the next read.
    rig.receiver->enableFlags(ConsoleMessagesReceiver::Base64Decode, true);
    rig.write(bhBinaryFrame("aGk="));
    // The same bytes twice: the first copy arrives undecoded and the second as "hi", which shows
    // where the change takes hold.
    rig.write(bhBinaryFrame("aGk="));
    rig.closeInput();
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.messages, (QStringList{"first", "aGk=", "hi"}));
}

// However fast the input arrives, a change made while handling one message
// applies from the second message after it.
void TestBhConsoleFraming::readerStaysOneMessageAheadOfItsConsumer()
{
    // A limit of 2 holds the reader back once two messages have been delivered and not yet
    // handled.
    FramingReceiverRig rig(0, 2);
    rig.write(bhBinaryFrame("first") + bhBinaryFrame("aGk=") + bhBinaryFrame("aGk=") + bhBinaryFrame("aGk="));
    rig.closeInput();
    QVERIFY(QTest::qWaitFor([&] { return rig.messages.size() == 2; }, 5000));
    // The other two frames are already in the pipe, so this wait shows that the limit holds them
    // back and not missing input.
    QTest::qWait(50);
    QCOMPARE(rig.messages.size(), 2);
    // The change goes in before messageHandled() makes room, so the third message is the first to
    // be decoded.
    rig.receiver->enableFlags(ConsoleMessagesReceiver::Base64Decode, true);
    rig.receiver->messageHandled();
    QVERIFY(QTest::qWaitFor([&] { return rig.messages.size() == 3; }, 5000));
    QTest::qWait(20);
    // The fourth message is still held back, and the end of input must not be reported ahead of
    // it.
    QCOMPARE(rig.finished, 0);
    rig.receiver->messageHandled();
    rig.receiver->messageHandled();
    rig.receiver->messageHandled();
    QVERIFY(rig.waitFinished());
    QCOMPARE(rig.messages, (QStringList{"first", "aGk=", "hi", "hi"}));
}

void TestBhConsoleFraming::stopEndsABlockedRead()
{
    auto rig = std::make_unique<FramingReceiverRig>();
    // Half of a length with the write end left open, so the reader blocks waiting for the other
    // two bytes.
    rig->write(QByteArray::fromHex("0500"));
    QTest::qWait(20);
    QElapsedTimer timer;
    timer.start();
    // The destructor calls stop() before it closes the write end, so only stop() can end the read
    // in time.
    rig.reset();
    QVERIFY(timer.elapsed() < 2000);
}

void TestBhConsoleFraming::sendsFrames_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("binary") << 0u << "{}" << QByteArray::fromHex("02000000") + "{}";
    // The length counts the encoded text: "hello" has 5 bytes, its base64 form 8.
    QTest::newRow("base64 hello") << 8u << "hello" << QByteArray::fromHex("08000000") + "aGVsbG8=";
    QTest::newRow("base64 empty") << 8u << "" << QByteArray::fromHex("00000000");
    // The hyphen is escaped as well, and "é" becomes its two UTF-8 bytes, which gives 14 bytes in
    // all, 0x0e.
    QTest::newRow("uri a b-\u00e9") << 4u << QString::fromUtf8("a b-\xc3\xa9")
                                    << QByteArray::fromHex("0e000000") + "a%20b%2D%C3%A9";
    // With both flags only base64 is applied, or the "=" would have become "%3D".
    QTest::newRow("base64 before uri") << 12u << "hello" << QByteArray::fromHex("08000000") + "aGVsbG8=";
    // The line end follows the message and is not counted in its length of 2.
    QTest::newRow("decimal and crlf") << 3u << "{}" << QByteArray("2 {}\r\n");
    QTest::newRow("all") << 15u << "hello" << QByteArray("8 aGVsbG8=\r\n");
}

void TestBhConsoleFraming::sendsFrames()
{
    QFETCH(uint, flags);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(sentBytes(flags, text), bytes);
}

void TestBhConsoleFraming::neverSendsMoreThanTheBrowserTakes()
{
    const QString atLimit(int(ConsoleMessagesSender::maxMessageBytes), 'a');
    // The limit covers the message alone; the 4 length bytes come on top.
    QCOMPARE(sentBytes(0, atLimit).size(), atLimit.size() + 4);
    const QString over = atLimit + 'a';
    // A message over the limit leaves no bytes at all, not even a length that the other side would
    // wait on.
    QCOMPARE(sentBytes(0, over), QByteArray());
    // An answer that is too long is replaced by the second text, so the other side still gets a
    // reply.
    QCOMPARE(sentBytes(0, over, "small", true), QByteArray::fromHex("05000000") + "small");
    // Counted after encoding: three quarters of a MiB grows past it in base64.
    const QString grows(800 * 1024, 'a');
    QCOMPARE(sentBytes(0, grows).size(), grows.size() + 4);
    // 819200 bytes grow to 1092268 in base64, so the same text that passed unencoded is now
    // dropped.
    QCOMPARE(sentBytes(8, grows), QByteArray());
}

void TestBhConsoleFraming::sendsFromTheSendersThreadInOrder()
{
    int fds[2];
    QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
    ConsoleMessagesSender sender(fds[1]);
    QThread other;
    QObject worker;
    worker.moveToThread(&other);
    other.start();
    // The calls come from another thread than the one the sender was created on, and blocking
    // makes sure both are made before the test goes on.
    QMetaObject::invokeMethod(&worker, [&] {
        sender.sendMessage("one");
        sender.sendMessage("two");
    }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
    QTest::qWait(1);
    // Lets the sender's own thread carry out sends queued to it, which must happen before the
    // descriptor is closed.
    QCoreApplication::processEvents();
    ::close(fds[1]);
    // Both frames fit into the pipe's buffer, so they can be read after the write end is gone.
    QCOMPARE(drainAndClose(fds[0]), bhBinaryFrame("one") + bhBinaryFrame("two"));
}

QTEST_MAIN(TestBhConsoleFraming)
#include "tst_bhconsoleframing.moc"
