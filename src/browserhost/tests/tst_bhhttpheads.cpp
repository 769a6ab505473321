/*
 * Checks the readers for HTTP heads, Content-Disposition names and leading numbers one by one,
 * then the download record that is filled from whole heads. Most tests are tables: Qt Test runs
 * the slot ending in _data first, then the slot of the same name once for each row. A column is
 * looked up by its name, so the string in QFETCH or QTEST must match the one given to addColumn.
 * Inputs are kept as QByteArray and turned into std::string for the call; results come back as
 * QString so that a failure prints readably.
 */
#include <QtTest>

#include <string>

#include "http/contentdispositionfilename.h"
#include "http/leadingint.h"
#include "http/omxhttprequestparser.h"
#include "http/omxhttpresponseparser.h"
#include "messages/omxvltbhipcdownloadinfo.h"

namespace {

// Joins the fields in the parser's order, so one comparison covers names, values, order and count.
// Names keep the case they were sent in.
QString headsFields(const omxHttpParser& parser)
{
    QStringList fields;
    for (const auto& [name, value] : parser.headers())
        fields << QString::fromStdString(name + "=" + value);
    return fields.join('|');
}

} // namespace

class TestBhHttpHeads : public QObject
{
    Q_OBJECT
private slots:
    void parsesRequestHeads_data();
    void parsesRequestHeads();
    void parsesResponseHeads_data();
    void parsesResponseHeads();
    void parsesHugeHeadsInOnePass();
    void readsContentDispositionNames_data();
    void readsContentDispositionNames();
    void readsNumbersAsAtoiWithoutOverflow_data();
    void readsNumbersAsAtoiWithoutOverflow();
    void fillsDownloadsFromHeads();
};

void TestBhHttpHeads::parsesRequestHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    // The rows expect 0 for GET in either case, 1 for POST and 2 for another word or no input.
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("fields");
    QTest::newRow("get") << QByteArray("GET /a HTTP/1.1\r\nHost: h\r\nReferer: r\r\n\r\n") << 0 << "/a"
                         << "HTTP/1.1"
                         << "Host=h|Referer=r";
    QTest::newRow("lower-case get") << QByteArray("get /a HTTP/1.1\r\n\r\n") << 0 << "/a" << "HTTP/1.1" << "";
    // A run of spaces separates like a single one, and the request line is enough without an empty
    // line after it.
    QTest::newRow("post") << QByteArray("POST  /p   HTTP/1.0\r\n") << 1 << "/p" << "HTTP/1.0" << "";
    // The whole word has to match: GETX begins with GET but is 2. Its URL and version are still
    // read.
    QTest::newRow("longer word") << QByteArray("GETX /a HTTP/1.1\r\n") << 2 << "/a" << "HTTP/1.1" << "";
    QTest::newRow("no space after colon") << QByteArray("GET / HTTP/1.1\r\nreferer:http://p/\r\nA:  b\r\n") << 0
                                          << "/" << "HTTP/1.1"
                                          << "referer=http://p/|A=b";
    // A lone LF ends the value and the list with it.
    QTest::newRow("lone LF") << QByteArray("GET / HTTP/1.1\r\nA: 1\nB: 2\r\n") << 0 << "/" << "HTTP/1.1" << "";
    // Fields read before the broken line stay; B after it is lost.
    QTest::newRow("line without colon") << QByteArray("GET / HTTP/1.1\r\nA: 1\r\nbroken\r\nB: 2\r\n") << 0 << "/"
                                        << "HTTP/1.1"
                                        << "A=1";
    // The body line looks like a field, so it would show up as body=x if the empty line did not
    // stop the loop.
    QTest::newRow("empty line ends the head") << QByteArray("GET / HTTP/1.1\r\nA: 1\r\n\r\nbody: x\r\n") << 0 << "/"
                                              << "HTTP/1.1"
                                              << "A=1";
    // A field counts only once its CRLF has come, so B is dropped.
    QTest::newRow("last line unended") << QByteArray("GET / HTTP/1.1\r\nA: 1\r\nB: 2") << 0 << "/" << "HTTP/1.1"
                                       << "A=1";
    // Unlike a field, the request line may end with the input.
    QTest::newRow("no line end") << QByteArray("GET /only") << 0 << "/only" << "" << "";
    // The space of a field is not the request line's.
    QTest::newRow("word alone") << QByteArray("GETX\r\nHost: a b\r\n") << 2 << "" << "" << "Host=a b";
    QTest::newRow("empty") << QByteArray() << 2 << "" << "" << "";
}

void TestBhHttpHeads::parsesRequestHeads()
{
    QFETCH(QByteArray, head);
    omxHttpRequestParser parser;
    // Rows such as "empty" expect no URL, so they fail if parse() leaves an earlier value
    // standing.
    parser.url = "stale";
    parser.parse(head.toStdString());
    QTEST(parser.method, "method");
    QTEST(QString::fromStdString(parser.url), "url");
    QTEST(QString::fromStdString(parser.version), "version");
    QTEST(headsFields(parser), "fields");
}

void TestBhHttpHeads::parsesResponseHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("version");
    // Everything after the version, code included: "200 OK", not "OK".
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("fields");
    QTest::newRow("ok") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n") << "HTTP/1.1"
                        << "200 OK" << 200 << "Content-Type=video/mp4";
    QTest::newRow("code only") << QByteArray("HTTP/1.1   206\r\n") << "HTTP/1.1" << "206" << 206 << "";
    QTest::newRow("version only") << QByteArray("HTTP/1.1") << "HTTP/1.1" << "" << 0 << "";
    // The search for the status must stop at the line end, or the 200 inside the field would be
    // taken for it.
    QTest::newRow("version only, then fields") << QByteArray("HTTP/1.1\r\nContent-Type: text/html 200\r\n")
                                               << "HTTP/1.1" << "" << 0 << "Content-Type=text/html 200";
    QTest::newRow("space before line end") << QByteArray("HTTP/1.1 \r\nA: b\r\n") << "HTTP/1.1" << "" << 0 << "A=b";
    // The code is read from the start of the status text only, so a later 200 does not count.
    QTest::newRow("reason without code") << QByteArray("HTTP/1.1 OK 200\r\n") << "HTTP/1.1" << "OK 200" << 0 << "";
    // 99999999999 is above the int maximum of 2147483647: the code reads 0 while the text is kept
    // whole.
    QTest::newRow("code beyond int") << QByteArray("HTTP/1.1 99999999999 Big\r\n") << "HTTP/1.1"
                                     << "99999999999 Big" << 0 << "";
}

void TestBhHttpHeads::parsesResponseHeads()
{
    QFETCH(QByteArray, head);
    omxHttpResponseParser parser;
    // No row expects 7, so each expected 0 has to be set by parse() itself.
    parser.statusCode = 7;
    parser.parse(head.toStdString());
    QTEST(QString::fromStdString(parser.version), "version");
    QTEST(QString::fromStdString(parser.statusText), "statusText");
    QTEST(parser.statusCode, "code");
    QTEST(headsFields(parser), "fields");
}

// 100,000 lines, a 1 MiB value and a 1 MiB name-less tail: linear, no recursion.
void TestBhHttpHeads::parsesHugeHeadsInOnePass()
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100000; ++i)
        head += "X-" + std::to_string(i) + ": v\r\n";
    head += "Big: " + std::string(1024 * 1024, 'b') + "\r\n";
    // Neither colon nor line end, so this adds no field: 100,000 short ones plus Big make the
    // 100,001 below.
    head += std::string(1024 * 1024, 'n');
    omxHttpResponseParser parser;
    parser.parse(head);
    QCOMPARE(parser.statusCode, 200);
    QCOMPARE(parser.headers().size(), size_t(100001));
    // The lookup ignores case: the field was sent as Big.
    QCOMPARE(parser.findHeader("big")->size(), size_t(1024 * 1024));
    QCOMPARE(*parser.findHeader("x-99999"), std::string("v"));
}

void TestBhHttpHeads::readsContentDispositionNames_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted") << QByteArray(R"(attachment; filename="a b.pdf")") << "a b.pdf";
    QTest::newRow("single quotes") << QByteArray("attachment; filename='x.zip'; size=3") << "x.zip";
    // The parameter name matches in any case and blanks around the equals sign are skipped, but
    // the blank before the semicolon stays in the name.
    QTest::newRow("plain") << QByteArray("attachment; FileName = c.txt ;x=1") << "c.txt ";
    // The three escapes are the UTF-8 bytes of one character.
    QTest::newRow("extended UTF-8 decoded") << QByteArray("attachment; filename*=UTF-8''%E6%96%87.pdf")
                                            << QString::fromUtf8("\xe6\x96\x87.pdf");
    // The language between the quotes is skipped. %20 becomes a space, while "%2." has no two hex
    // digits and stays as it is.
    QTest::newRow("extended lower-case charset") << QByteArray("attachment; filename*=utf-8'en'a%20b%2.txt")
                                                 << "a b%2.txt";
    // %E9 is a single byte in ISO-8859-1; the result is UTF-8, where the same letter takes the two
    // bytes C3 A9.
    QTest::newRow("extended ISO-8859-1") << QByteArray("attachment; filename*=ISO-8859-1''caf%E9.txt")
                                         << QString::fromUtf8("caf\xc3\xa9.txt");
    // The charset prefix goes, but the escapes stay, as their bytes could not be turned into UTF-8
    // by the two charsets handled above.
    QTest::newRow("extended other charset kept") << QByteArray("attachment; filename*=KOI8-R''%C6.txt") << "%C6.txt";
    // With no quotes there is no charset to decode by, so %41 does not become A.
    QTest::newRow("extended without quotes pair") << QByteArray("attachment; filename*=%41.txt") << "%41.txt";
    // Position decides, not the form: the next row swaps the two parameters and again gets the
    // first.
    QTest::newRow("extended first wins") << QByteArray(R"(attachment; filename*=UTF-8''first.txt; filename="second.txt")")
                                         << "first.txt";
    QTest::newRow("plain first wins") << QByteArray(R"(attachment; filename="first.txt"; filename*=UTF-8''second.txt)")
                                      << "first.txt";
    QTest::newRow("opening quote alone") << QByteArray("attachment; filename=\"") << "";
    QTest::newRow("no equals sign") << QByteArray("attachment; filename") << "";
    QTest::newRow("none") << QByteArray("inline") << "";
}

void TestBhHttpHeads::readsContentDispositionNames()
{
    QFETCH(QByteArray, value);
    QTEST(QString::fromStdString(fileNameFromContentDisposition(value.toStdString())), "name");
}

void TestBhHttpHeads::readsNumbersAsAtoiWithoutOverflow_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << QByteArray("42") << 42;
    // Leading blanks and tabs are skipped, one sign is taken, and reading stops at the x.
    QTest::newRow("blanks and sign") << QByteArray(" \t-17x") << -17;
    QTest::newRow("plus") << QByteArray("+5-") << 5;
    QTest::newRow("none") << QByteArray("abc") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("int max") << QByteArray("2147483647") << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, and the column holds int.
    QTest::newRow("int min") << QByteArray("-2147483648") << int(-2147483647 - 1);
    // One past the limit gives 0, neither the nearest limit nor a wrapped number.
    QTest::newRow("beyond int max") << QByteArray("2147483648") << 0;
    QTest::newRow("beyond int min") << QByteArray("-2147483649") << 0;
    QTest::newRow("a thousand digits") << QByteArray(1000, '9') << 0;
}

void TestBhHttpHeads::readsNumbersAsAtoiWithoutOverflow()
{
    QFETCH(QByteArray, text);
    QTEST(leadingInt(text.toStdString()), "value");
}

void TestBhHttpHeads::fillsDownloadsFromHeads()
{
    omxVltBhIpcDownloadInfo info;
    info.userAgent = "kept";
    // Field names match in any case. Of the two cookies the first is kept, and with no User-Agent
    // field the value set above stays.
    info.fillFromHttpHeaders("GET /v HTTP/1.1\r\nreferer: http://page/\r\nCOOKIE: a=1\r\nCookie: b=2\r\n\r\n",
                             "HTTP/1.1 200 OK\r\ncontent-length: 1234\r\n"
                             "Content-Disposition: attachment; filename*=UTF-8''%E6%96%87.mp4\r\n\r\n");
    QCOMPARE(info.httpReferer, std::string("http://page/"));
    QCOMPARE(info.httpCookies, std::string("a=1"));
    QCOMPARE(info.userAgent, std::string("kept"));
    QCOMPARE(info.fileSize, uint64_t(1234));
    QCOMPARE(QString::fromStdString(info.suggestedName), QString::fromUtf8("\xe6\x96\x87.mp4"));

    // Empty heads change nothing; a size that is no number reads 0.
    omxVltBhIpcDownloadInfo untouched;
    untouched.fillFromHttpHeaders("", "");
    // UINT64_MAX is what a fresh record holds, so an unknown size differs from a size of 0.
    QCOMPARE(untouched.fileSize, UINT64_MAX);
    omxVltBhIpcDownloadInfo odd;
    odd.suggestedName = "given";
    // The size must be digits to its end: 12x gives 0 here, where leadingInt would read 12. A
    // disposition without a file name leaves the given one alone.
    odd.fillFromHttpHeaders("", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\nContent-Disposition: inline\r\n\r\n");
    QCOMPARE(odd.fileSize, uint64_t(0));
    QCOMPARE(odd.suggestedName, std::string("given"));
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestBhHttpHeads)
#include "tst_bhhttpheads.moc"
