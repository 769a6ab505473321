/*
 * Pins down the exact text that the JSON writer produces for strings and native numbers. Each test
 * fills a WrittenMembersRecord, passes it through written() and compares the whole output, so
 * member order, spacing and escapes count as much as the values.
 */
#include <QtTest>

#include <cmath>
#include <limits>
#include <sstream>

#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/omxserializable.h"
#include "update/qt/omxserializationiostream.h"

namespace {
// Writes the members it is given, in the order given; numbers as native JSON numbers.
class WrittenMembersRecord : public omxSerializable
{
public:
    // Stops at the first member the stream refuses, which fails the whole write.
    bool serialize(omxSerializationIoStream& io, unsigned) override
    {
        for (auto& [name, text] : texts) {
            if (!io.serializeValue(name, text))
                return false;
        }
        for (auto& [name, number] : numbers) {
            if (!io.serializeNativeNumber(name, number))
                return false;
        }
        return true;
    }
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<std::pair<std::string, double>> numbers;
};

std::string written(const WrittenMembersRecord& record)
{
    std::ostringstream out;
    return omxJsonSerializeObject(record, out, 0) ? out.str() : std::string("(failed)");
}
} // namespace

class TestJsonStreamsWriting : public QObject
{
    Q_OBJECT

private slots:
    void compactSortedTextWithEscapes_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << QByteArray("7") << QByteArray("\"7\"");
        QTest::newRow("quote, backslash, slash") << QByteArray("a\"b\\c/d") << QByteArray("\"a\\\"b\\\\c\\/d\"");
        QTest::newRow("named controls") << QByteArray("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
        // DEL is escaped too, although JSON demands that only for characters below 0x20.
        QTest::newRow("other controls and DEL") << QByteArray("\x01\x1f\x7f", 3) << QByteArray("\"\\u0001\\u001f\\u007f\"");
        QTest::newRow("UTF-8 unchanged") << QByteArray("\xc3\xa9\xe2\x80\x94") << QByteArray("\"\xc3\xa9\xe2\x80\x94\"");
    }
    void compactSortedTextWithEscapes()
    {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, json);
        WrittenMembersRecord record;
        // version is given first but expected last, which shows that the output is sorted by name
        // and not by insertion.
        record.texts = {{"version", value.toStdString()}, {"downloadURL", "u"}};
        QCOMPARE(QByteArray::fromStdString(written(record)), "{\"downloadURL\":\"u\",\"version\":" + json + "}");
    }

    void numberForms_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("integral") << 3.0 << QByteArray("3");
        QTest::newRow("negative integral") << -42.0 << QByteArray("-42");
        QTest::newRow("fraction") << 2.5 << QByteArray("2.5");
        // 17 significant digits are enough to tell any two doubles apart, at the price of showing
        // the rounding of 0.1.
        QTest::newRow("nearest double of 0.1") << 0.1 << QByteArray("0.10000000000000001");
        QTest::newRow("below 2^53") << 9007199254740991.0 << QByteArray("9007199254740991");
        // The number has 16 digits, so the form with 17 significant digits still shows it without
        // an exponent; 1e300 in the next row needs one.
        QTest::newRow("2^53: 17 digits") << 9007199254740992.0 << QByteArray("9007199254740992");
        QTest::newRow("large") << 1e300 << QByteArray("1.0000000000000001e+300");
    }
    void numberForms()
    {
        QFETCH(double, number);
        QFETCH(QByteArray, json);
        WrittenMembersRecord record;
        record.numbers = {{"n", number}};
        QCOMPARE(QByteArray::fromStdString(written(record)), "{\"n\":" + json + "}");
    }

    void emptyRecordAndRefusedNumbers()
    {
        QCOMPARE(written(WrittenMembersRecord()), std::string("{}"));
        // JSON has no form for either value. The record fails as a whole instead of leaving the
        // member out.
        for (double refused : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            WrittenMembersRecord record;
            record.numbers = {{"n", refused}};
            QCOMPARE(written(record), std::string("(failed)"));
        }
    }

    void decimalPointIgnoresTheLocale()
    {
        // Both locale settings are process-wide. German has a decimal comma, so a writer that
        // followed QLocale would give 2,5, which is not a JSON number. The calls after the
        // comparison set both again for the code that runs next.
        const std::locale previous = std::locale::global(std::locale("C"));
        QLocale::setDefault(QLocale(QLocale::German));
        WrittenMembersRecord record;
        record.numbers = {{"n", 2.5}};
        QCOMPARE(written(record), std::string("{\"n\":2.5}"));
        QLocale::setDefault(QLocale::c());
        std::locale::global(previous);
    }
};

// Runs with a QCoreApplication, since nothing here needs a window system.
QTEST_GUILESS_MAIN(TestJsonStreamsWriting)
#include "tst_jsonstreamswriting.moc"
