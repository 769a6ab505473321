/*
 * Checks what WinBinaryFileVersionInfo takes from generated PE files and that refused input leaves
 * no field filled. Tests build the bytes with TestPeFile, readFile() writes them to a path in the
 * temporary folder and reads that file, and the fields are then compared. Data functions supply
 * the rows for the choice of string table and for damaged files. Some tests pass one info object
 * to several reads, so values left over from an earlier read would show.
 */
#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

#include "testpefile.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/winbinaryfileversioninfo.h"
#include "update/qt/winpeversionresourcereader.h"

namespace {

// Belongs to the string table key 040904b0: language, then code page, each as four hex digits.
const QList<QPair<quint16, quint16>> usEnglish = {{0x409, 0x4b0}};

// Covers the nine texts and the two parsed versions. A field added to the class escapes the
// refusal tests until it is listed here.
bool allFieldsEmpty(const WinBinaryFileVersionInfo& v)
{
    return v.CompanyName.empty() && v.FileDescription.empty() && v.FileVersion.empty() && v.InternalName.empty() &&
        v.LegalCopyright.empty() && v.OriginalFilename.empty() && v.ProductName.empty() && v.ProductVersion.empty() &&
        v.SpecialBuild.empty() && v.productVersion.isEmpty() && v.fileVersion.isEmpty();
}

} // namespace

class TestWinBinaryFileVersionInfo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Read from a real file, as the update checker reads a downloaded installer.
    bool readFile(const QByteArray& bytes, WinBinaryFileVersionInfo& info)
    {
        const QString path = m_dir.filePath(QStringLiteral("setup.exe"));
        // Calls share one file name, and truncation drops the tail of a longer earlier file.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        // Closing flushes the buffered bytes before read() opens the file by its path.
        f.close();
        return info.read(path);
    }

private slots:
    void readsVersionsAndTexts();
    void choosesTheStringTable_data();
    void choosesTheStringTable();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesAResourceOver16Bits();
    void keyValueForm();
};

void TestWinBinaryFileVersionInfo::readsVersionsAndTexts()
{
    WinBinaryFileVersionInfo info;
    // Fixed 1.2.0.0 and no ProductVersion text: both from the fixed part.
    QVERIFY(readFile(TestPeFile::peFile(TestPeFile::versionInfo(TestPeFile::fixedInfo(1, 2, 0, 0),
                                        {TestPeFile::stringTable("040904b0", {{"ProductName", "Veltrane"},
                                                                  {"FileVersion", "5, 1, 0, 3"}})},
                                        usEnglish)),
                     info));
    QCOMPARE(info.productVersion.toString(), std::string("1.2"));
    QCOMPARE(info.ProductVersion, std::string("1.2"));
    QCOMPARE(info.ProductName, std::string("Veltrane"));
    // A FileVersion string is kept as it is, even though the fixed part says 1.2.0.0.
    QCOMPARE(info.FileVersion, std::string("5, 1, 0, 3"));

    QVERIFY(readFile(TestPeFile::peFile(TestPeFile::versionInfo(TestPeFile::fixedInfo(5, 1, 0, 3),
                                        {TestPeFile::stringTable("040904b0", {{"ProductVersion", "5, 1, 0, 3"},
                                                                  {"FileVersion", "5, 1, 0, 3"},
                                                                  {"LegalCopyright", "a\nb\x01" "c\r\td"}})},
                                        usEnglish)),
                     info));
    // ProductVersion comes out dotted although its string has commas and blanks, while FileVersion
    // keeps its string as written.
    QCOMPARE(info.ProductVersion, std::string("5.1.0.3"));
    QCOMPARE(info.FileVersion, std::string("5, 1, 0, 3"));
    QCOMPARE(info.fileVersion.toString(), std::string("5.1.0.3"));
    // Character 1 is dropped; newline, carriage return and tab stay.
    QCOMPARE(info.LegalCopyright, std::string("a\nbc\r\td"));

    // A string table longer than the block that holds it is not walked;
    // the fixed part still reads.
    QByteArray damaged =
        TestPeFile::peFile(TestPeFile::versionInfo(TestPeFile::fixedInfo(1, 2, 3, 4), {TestPeFile::stringTable("040904b0", {{"ProductName", "P"}})}, usEnglish));
    // 0x58 skips the resource tree and 0x5C the start of the root block: 6 header bytes, 32 for
    // VS_VERSION_INFO with its terminator, 2 of padding and 52 of fixed data make 92. The word
    // found there is the length of the StringFileInfo block, which now reaches far past the root
    // block.
    TestPeFile::putWord(damaged, TestPeFile::resourceStart + 0x58 + 0x5C, 0x4000);
    QVERIFY(readFile(damaged, info));
    QCOMPARE(info.ProductName, std::string());
    QCOMPARE(info.ProductVersion, std::string("1.2.3.4"));
}

void TestWinBinaryFileVersionInfo::choosesTheStringTable_data()
{
    QTest::addColumn<QByteArray>("resource");
    // An empty name marks a row whose read has to fail.
    QTest::addColumn<QByteArray>("productName");
    const QByteArray fixed = TestPeFile::fixedInfo(1, 0, 0, 0);
    const QByteArray german = TestPeFile::stringTable("040704e4", {{"ProductName", "Deutsch"}});
    const QByteArray english = TestPeFile::stringTable("080904b0", {{"ProductName", "English"}});
    // English is chosen although German comes first among both the tables and the pairs.
    QTest::newRow("German, then English (United Kingdom)")
        << TestPeFile::versionInfo(fixed, {german, english}, {{0x407, 0x4e4}, {0x809, 0x4b0}}) << QByteArray("English");
    // An English table is present, but the translation names just 0x407 with 0x4e4, so the key is
    // 040704e4.
    QTest::newRow("no English: the first pair")
        << TestPeFile::versionInfo(fixed, {german, english}, {{0x407, 0x4e4}}) << QByteArray("Deutsch");
    // The pair forms the key 000004b0, which no table has, so the strings have to come from
    // 040904b0.
    QTest::newRow("language 0, strings under 0409")
        << TestPeFile::versionInfo(fixed, {TestPeFile::stringTable("040904b0", {{"ProductName", "Retried"}, {"CompanyName", "Ombrix"}})},
                       {{0, 0x4b0}})
        << QByteArray("Retried");
    QTest::newRow("no translation table: the first table's key")
        << TestPeFile::versionInfo(fixed, {english, german}, {}) << QByteArray("English");
    // A string table alone is not enough: with neither translation nor fixed part the read fails.
    QTest::newRow("no translation table, no fixed part") << TestPeFile::versionInfo(QByteArray(), {english}, {}) << QByteArray();
}

void TestWinBinaryFileVersionInfo::choosesTheStringTable()
{
    QFETCH(QByteArray, resource);
    QFETCH(QByteArray, productName);
    WinBinaryFileVersionInfo info;
    QCOMPARE(readFile(TestPeFile::peFile(resource), info), !productName.isEmpty());
    QCOMPARE(QByteArray::fromStdString(info.ProductName), productName);
    if (QByteArray(QTest::currentDataTag()).startsWith("language 0"))
        QCOMPARE(info.CompanyName, std::string("Ombrix")); // the retry holds for the names after it
}

// Damaged files: false, every field empty, nothing read outside the buffer
// (the sanitizer run checks that part).
void TestWinBinaryFileVersionInfo::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray good =
        TestPeFile::peFile(TestPeFile::versionInfo(TestPeFile::fixedInfo(1, 2, 3, 4), {TestPeFile::stringTable("040904b0", {{"ProductName", "P"}})}, usEnglish));
    QTest::newRow("no resource") << TestPeFile::peFile(QByteArray());
    QTest::newRow("not a PE file") << QByteArray("MZ hello");
    QTest::newRow("empty file") << QByteArray();
    // The cuts fall before the header offset at 0x3C, inside the file header, inside the section
    // header at 0x138, right after the root directory's 16 bytes, inside the data entry at 0x248,
    // 8 bytes into the resource at 0x258, and one byte before the end.
    for (int cut : {0x30, 0x50, 0x140, 0x210, 0x250, 0x260, int(good.size()) - 1})
        QTest::addRow("cut at %d", cut) << good.left(cut);
    QByteArray longer = good;
    // The file size includes 0x200 bytes of headers, so it exceeds what the section holds.
    TestPeFile::putDword(longer, TestPeFile::dataEntrySize, quint32(good.size())); // past the section and the file
    QTest::newRow("resource past its section") << longer;
    QByteArray loop = good;
    TestPeFile::putDword(loop, TestPeFile::nameEntryTarget, 0x80000000); // the name level points back at the root
    QTest::newRow("loop in the tree") << loop;
    QByteArray entries = good;
    TestPeFile::putWord(entries, TestPeFile::resourceStart + 0x0E, 0xFFFF); // more entries than the directory holds
    QTest::newRow("entries past the directory") << entries;
    QByteArray unterminated;
    // The second putWord() fills bytes 2 and 3 with zeros, so the header reads length 14, value
    // length 0, type 0.
    TestPeFile::putWord(unterminated, 0, 14);
    TestPeFile::putWord(unterminated, 4, 0);
    unterminated.append("V\0S\0_\0V\0", 8); // a 14-byte block whose key never ends
    QTest::newRow("key without terminator") << TestPeFile::peFile(unterminated);
}

void TestWinBinaryFileVersionInfo::refusesDamagedFiles()
{
    QFETCH(QByteArray, file);
    WinBinaryFileVersionInfo info;
    // Plays the part of a value from an earlier read, which a failed read has to clear.
    info.ProductName = "stale";
    QVERIFY(!readFile(file, info));
    QVERIFY(allFieldsEmpty(info));
    // The overload for an open device has to refuse the same bytes as the one for a path.
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QVERIFY(!info.read(&buffer));
    QVERIFY(!info.read(m_dir.filePath("missing.exe")));
}

// A version resource cannot be longer than its 16-bit length says: a
// file that claims more is refused before anything is allocated for it.
void TestWinBinaryFileVersionInfo::refusesAResourceOver16Bits()
{
    QByteArray resource =
        TestPeFile::versionInfo(TestPeFile::fixedInfo(1, 2, 3, 4), {TestPeFile::stringTable("040904b0", {{"ProductName", "P"}})}, usEnglish);
    WinBinaryFileVersionInfo info;
    // The resource reads well before it is lengthened, so the refusal below comes from its size.
    QVERIFY(readFile(TestPeFile::peFile(resource), info));
    // Zeros bring the total to one byte over the limit. The root block's own length word keeps its
    // old value; what grows is the size in the data entry and in the section.
    resource.append(QByteArray(int(WinPeVersionResourceReader::maxResourceSize) + 1 - int(resource.size()), '\0'));
    QVERIFY(!readFile(TestPeFile::peFile(resource), info));
    QVERIFY(allFieldsEmpty(info));
}

void TestWinBinaryFileVersionInfo::keyValueForm()
{
    WinBinaryFileVersionInfo info;
    QVERIFY(readFile(TestPeFile::peFile(TestPeFile::versionInfo(TestPeFile::fixedInfo(6, 36, 0, 0), {TestPeFile::stringTable("040904b0", {{"ProductName", "V"}})},
                                        usEnglish)),
                     info));
    std::ostringstream out;
    QVERIFY(omxJsonSerializeObject(info, out, 0));
    // Members come out sorted by name. With no version strings, FileVersion stays empty while
    // ProductVersion takes 6.36 from the fixed part.
    QCOMPARE(out.str(), std::string(R"({"CompanyName":"","FileDescription":"","FileVersion":"",)"
                                    R"("FileVersionDigit":"6.36","InternalName":"","LegalCopyright":"",)"
                                    R"("OriginalFilename":"","ProductName":"V","ProductVersion":"6.36",)"
                                    R"("ProductVersionDigit":"6.36","SpecialBuild":""})"));
    WinBinaryFileVersionInfo back;
    QVERIFY(omxJsonSerializeObject(back, out.str()));
    QCOMPARE(back.ProductName, std::string("V"));
    QCOMPARE(back.productVersion.toString(), std::string("6.36"));
    // ProductName alone does not make a readable record, so at least one other member is required.
    QVERIFY(!omxJsonSerializeObject(back, std::string(R"({"ProductName":"V"})")));
}

QTEST_MAIN(TestWinBinaryFileVersionInfo)
#include "tst_winbinaryfileversioninfo.moc"
