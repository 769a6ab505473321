/*
 * Tests the JSON input and output streams, mostly through two small records and in places
 * directly. A record's serialize() names its members for both directions: a test either reads text
 * into the record or sets its fields and compares the text written. Reading gives two separate
 * answers, whether the record got what it needs and whether the text was one whole JSON value.
 * Nesting depth, arrays of children and number ranges have tests of their own.
 */
#include <QtTest>

#include <sstream>

#include "update/qt/omxjson2serializationinputstream.h"
#include "update/qt/omxjson2serializationoutputstream.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializable.h"
#include "update/qt/omxserializationiostream.h"

namespace {

// Reads "version" (required) and "count" (optional unsigned); writes them,
// plus as many "item" children as it has items.
class JsonStreamsProbeRecord : public omxSerializable
{
public:
    // Without a version it returns before count is tried, so count then keeps its 0. The result
    // for count is ignored, which is what makes that member optional.
    bool serialize(omxSerializationIoStream& io, unsigned) override
    {
        if (!io.serializeValue("version", version))
            return false;
        io.serializeValue("count", count);
        for (int i = 0; i < items; ++i) {
            auto child = io.child("item", arrayItems);
            std::string name = "n" + std::to_string(i);
            if (!child || !child->serializeValue("name", name))
                return false;
        }
        return true;
    }
    std::string version;
    uint32_t count = 0;
    int items = 0;
    bool arrayItems = false;
};

// One signed and one unsigned member, both optional.
class JsonStreamsNumbersRecord : public omxSerializable
{
public:
    // The two results go into fields instead of the return value, so one member can fail while the
    // record as a whole still reads.
    bool serialize(omxSerializationIoStream& io, unsigned) override
    {
        signedRead = io.serializeValue("signed", signedValue);
        unsignedRead = io.serializeValue("unsigned", unsignedValue);
        return true;
    }
    int32_t signedValue = 0;
    uint32_t unsignedValue = 0;
    bool signedRead = false;
    bool unsignedRead = false;
};

// A failed write becomes a text that no JSON output equals, so the comparison fails and shows it.
std::string jsonStreamsWritten(const JsonStreamsProbeRecord& record)
{
    std::ostringstream out;
    return omxJsonSerializeObject(record, out, 0) ? out.str() : std::string("(failed)");
}

} // namespace

class TestJsonStreams : public QObject
{
    Q_OBJECT
private slots:
    void readsAndTellsCompleteness_data();
    void readsAndTellsCompleteness();
    void nestingEndsTheParseAtTheLimit_data();
    void nestingEndsTheParseAtTheLimit();
    void buildsArraysOfChildren();
    void signedAndUnsignedNumbers_data();
    void signedAndUnsignedNumbers();
};

void TestJsonStreams::readsAndTellsCompleteness_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<uint>("count");
    // The leading digits count, so 42abc reads as 42. Blanks around the object do not make the
    // text incomplete.
    QTest::newRow("whole") << QByteArray(R"( {"version":"7","count":"42abc"} )") << true << true << QByteArray("7") << 42u;
    QTest::newRow("count abc") << QByteArray(R"({"version":"7","count":"abc"})") << true << true << QByteArray("7") << 0u;
    // count is expected as JSON text, so a native 5 is not taken and the field keeps 0.
    QTest::newRow("count a number") << QByteArray(R"({"version":"7","count":5})") << true << true << QByteArray("7") << 0u;
    // The text is whole but its version has the wrong type, so the two answers differ.
    QTest::newRow("version a number") << QByteArray(R"({"version":7})") << false << true << QByteArray() << 0u;
    QTest::newRow("empty text") << QByteArray() << false << false << QByteArray() << 0u;
    // A member closed before the cut is kept, so the record reads although the text is incomplete.
    QTest::newRow("cut in the next name") << QByteArray(R"({"version":"7","cou)") << true << false << QByteArray("7") << 0u;
    // The unfinished string keeps the characters it had, here 7 and the dot.
    QTest::newRow("cut in a string") << QByteArray(R"({"count":"3","version":"7.)") << true << false << QByteArray("7.")
                                     << 3u;
    // 1e999 is beyond the range of a double and ends the parse. The version behind it is not
    // reached, so the record fails.
    QTest::newRow("1e999") << QByteArray(R"({"count":"3","n":1e999,"version":"7"})") << false << false << QByteArray()
                           << 0u;
    QTest::newRow("garbage after") << QByteArray(R"({"version":"7"}{)") << true << false << QByteArray("7") << 0u;
}

void TestJsonStreams::readsAndTellsCompleteness()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    QFETCH(bool, complete);
    QFETCH(QByteArray, version);
    QFETCH(uint, count);
    JsonStreamsProbeRecord record;
    // Starts as the opposite of the expected value, so the first comparison also proves that the
    // call sets it.
    bool wasComplete = !complete;
    QCOMPARE(omxJsonSerializeObject(record, text.toStdString(), &wasComplete), read);
    QCOMPARE(wasComplete, complete);
    QCOMPARE(QByteArray::fromStdString(record.version), version);
    QCOMPARE(record.count, count);

    // The stream overload has to give the same two answers for the same text.
    std::istringstream in(text.toStdString());
    JsonStreamsProbeRecord fromStream;
    QCOMPARE(omxJsonSerializeObject(fromStream, in, 0, &wasComplete), read);
    QCOMPARE(wasComplete, complete);
}

void TestJsonStreams::nestingEndsTheParseAtTheLimit_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("valid");
    // Taken from the class, so the rows at and past the limit follow a change of maxDepth.
    const int limit = int(omxJson2SerializationInputStream::maxDepth);
    QTest::newRow("arrays at the limit") << QByteArray("[") << QByteArray("]") << limit << true;
    QTest::newRow("arrays past it") << QByteArray("[") << QByteArray("]") << limit + 1 << false;
    QTest::newRow("objects at the limit") << QByteArray(R"({"a":)") << QByteArray("}") << limit << true;
    QTest::newRow("objects past it") << QByteArray(R"({"a":)") << QByteArray("}") << limit + 1 << false;
    QTest::newRow("100,000 objects") << QByteArray(R"({"a":)") << QByteArray("}") << 100000 << false;
    // Each repetition opens an array and an object, so 50,000 of them nest 100,000 levels.
    QTest::newRow("100,000 mixed") << QByteArray(R"([{"a":)") << QByteArray("}]") << 50000 << false;
}

// picojson's own limit counts only arrays: deep objects would exhaust the stack.
void TestJsonStreams::nestingEndsTheParseAtTheLimit()
{
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(int, depth);
    QFETCH(bool, valid);
    // Objects hold a null at the bottom; arrays are empty there.
    const QByteArray text = open.repeated(depth) + (open == "[" ? "" : "null") + close.repeated(depth);
    omxJson2SerializationInputStream input;
    QCOMPARE(input.parse(text.toStdString()), valid);
    QCOMPARE(input.isCompleteJson(), valid);
}

void TestJsonStreams::buildsArraysOfChildren()
{
    JsonStreamsProbeRecord record;
    record.version = "a/b\x01";
    QCOMPARE(jsonStreamsWritten(record), std::string(R"({"count":"0","version":"a\/b\u0001"})"));
    record.items = 2;
    // Two children of the same name turn the member into an array, without arrayItems being set.
    QCOMPARE(jsonStreamsWritten(record),
             std::string(R"({"count":"0","item":[{"name":"n0"},{"name":"n1"}],"version":"a\/b\u0001"})"));
    record.items = 1;
    record.arrayItems = true;
    // Beside other members a single item is written as a plain object, even though an array was
    // asked for.
    QCOMPARE(jsonStreamsWritten(record), std::string(R"({"count":"0","item":{"name":"n0"},"version":"a\/b\u0001"})"));

    // A lone array item as the only content becomes an array; both forms read back as one item.
    omxJson2SerializationOutputStream only;
    std::ostringstream out;
    only.bind(&out);
    only.child("item", true)->writeText("name", "x");
    only.flush();
    QCOMPARE(out.str(), std::string(R"([{"name":"x"}])"));
    for (const std::string& text : {std::string(R"([{"name":"x"}])"), std::string(R"({"item":{"name":"x"}})")}) {
        omxJson2SerializationInputStream input;
        QVERIFY(input.parse(text));
        QCOMPARE(input.children("item").size(), size_t(1));
    }
    omxJson2SerializationOutputStream clash;
    clash.writeText("item", "t");
    // The name already holds a text, so a child under it is refused.
    QVERIFY(!clash.child("item"));
    // JSON has no form for infinity.
    QVERIFY(!clash.writeNumber("n", std::numeric_limits<double>::infinity()));
}

void TestJsonStreams::signedAndUnsignedNumbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("signedRead");
    QTest::addColumn<int>("signedValue");
    QTest::addColumn<bool>("unsignedRead");
    QTest::addColumn<uint>("unsignedValue");
    // A field keeps its 0 when its read fails, so the value columns hold 0 in those cases.
    QTest::newRow("-1") << QByteArray("-1") << true << -1 << false << 0u;
    QTest::newRow("42") << QByteArray("42") << true << 42 << true << 42u;
    // The leading blank is skipped, and reading stops at the first character that is not a digit.
    QTest::newRow("blanks, then 7x") << QByteArray(" 7x") << true << 7 << true << 7u;
    // An unsigned member refuses a plus sign as well as a minus.
    QTest::newRow("+5") << QByteArray("+5") << true << 5 << false << 0u;
    QTest::newRow("blank, then -3") << QByteArray(" -3") << true << -3 << false << 0u;
    // One above the largest int32_t, 2147483647, but within uint32_t. The next row is one above
    // 4294967295 and fits neither.
    QTest::newRow("2^31") << QByteArray("2147483648") << false << 0 << true << 2147483648u;
    QTest::newRow("2^32") << QByteArray("4294967296") << false << 0 << false << 0u;
    QTest::newRow("word") << QByteArray("abc") << false << 0 << false << 0u;
}

// Stream extraction takes "-1" for the largest unsigned value: a sign fails
// an unsigned member instead, and a signed one keeps it.
void TestJsonStreams::signedAndUnsignedNumbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, signedRead);
    QFETCH(int, signedValue);
    QFETCH(bool, unsignedRead);
    QFETCH(uint, unsignedValue);
    JsonStreamsNumbersRecord record;
    // The same text goes into both members as a JSON string: -1 gives
    // {"signed":"-1","unsigned":"-1"}.
    const std::string json = R"({"signed":")" + text.toStdString() + R"(","unsigned":")" + text.toStdString() + R"("})";
    QVERIFY(omxJsonSerializeObject(record, json));
    QCOMPARE(record.signedRead, signedRead);
    QCOMPARE(record.signedValue, signedValue);
    QCOMPARE(record.unsignedRead, unsignedRead);
    QCOMPARE(record.unsignedValue, unsignedValue);

    JsonStreamsNumbersRecord written;
    // 2147483648 does not fit in an int, so the smallest value is formed by a subtraction.
    written.signedValue = -2147483647 - 1;
    written.unsignedValue = 4294967295u;
    std::ostringstream out;
    QVERIFY(omxJsonSerializeObject(written, out, 0));
    QCOMPARE(out.str(), std::string(R"({"signed":"-2147483648","unsigned":"4294967295"})"));
}

QTEST_MAIN(TestJsonStreams)
#include "tst_jsonstreams.moc"
