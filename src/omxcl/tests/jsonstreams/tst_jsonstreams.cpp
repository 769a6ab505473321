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
};

void TestJsonStreams::readsAndTellsCompleteness_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<uint>("count");
    QTest::newRow("whole") << QByteArray(R"( {"version":"7","count":"42abc"} )") << true << true << QByteArray("7") << 42u;
    QTest::newRow("count abc") << QByteArray(R"({"version":"7","count":"abc"})") << true << true << QByteArray("7") << 0u;
    QTest::newRow("count a number") << QByteArray(R"({"version":"7","count":5})") << true << true << QByteArray("7") << 0u;
    QTest::newRow("version a number") << QByteArray(R"({"version":7})") << false << true << QByteArray() << 0u;
    QTest::newRow("empty text") << QByteArray() << false << false << QByteArray() << 0u;
    QTest::newRow("cut in the next name") << QByteArray(R"({"version":"7","cou)") << true << false << QByteArray("7") << 0u;
    QTest::newRow("cut in a string") << QByteArray(R"({"count":"3","version":"7.)") << true << false << QByteArray("7.")
                                     << 3u;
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
    bool wasComplete = !complete;
    QCOMPARE(omxJsonSerializeObject(record, text.toStdString(), &wasComplete), read);
    QCOMPARE(wasComplete, complete);
    QCOMPARE(QByteArray::fromStdString(record.version), version);
    QCOMPARE(record.count, count);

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
    const int limit = int(omxJson2SerializationInputStream::maxDepth);
    QTest::newRow("arrays at the limit") << QByteArray("[") << QByteArray("]") << limit << true;
    QTest::newRow("arrays past it") << QByteArray("[") << QByteArray("]") << limit + 1 << false;
    QTest::newRow("objects at the limit") << QByteArray(R"({"a":)") << QByteArray("}") << limit << true;
    QTest::newRow("objects past it") << QByteArray(R"({"a":)") << QByteArray("}") << limit + 1 << false;
    QTest::newRow("100,000 objects") << QByteArray(R"({"a":)") << QByteArray("}") << 100000 << false;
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
    QCOMPARE(jsonStreamsWritten(record),
             std::string(R"({"count":"0","item":[{"name":"n0"},{"name":"n1"}],"version":"a\/b\u0001"})"));
    record.items = 1;
    record.arrayItems = true;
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
    QVERIFY(!clash.child("item"));
    QVERIFY(!clash.writeNumber("n", std::numeric_limits<double>::infinity()));
}

QTEST_MAIN(TestJsonStreams)
#include "tst_jsonstreams.moc"
