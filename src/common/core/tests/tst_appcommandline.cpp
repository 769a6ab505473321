/*
 * Feeds argument lists to the command line parser and checks the resulting request, flags, exit
 * code and printed text. Nearly all cases pass through one helper, cmdLineParse(), which captures
 * both output streams in memory. The data functions supply rows and the matching test functions
 * read them, with an empty or marked expected value selecting the branch for no request or for a
 * refusal. The folder and the torrent file used in the rows are made once in initTestCase(), which
 * Qt Test runs before any data function.
 */
#include <QtTest>
#include <QBuffer>
#include <QTemporaryDir>

#include "appcommandline.h"
#include "appversion.h"

// The command line as scripts and launchers give it: what it asks for, and
// a clear refusal (exit code 2) of what it cannot carry out.
class TstAppCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void help_data();
    void help();
    void version();
    void requests_data();
    void requests();
    void usageErrors_data();
    void usageErrors();
    void restartedParseHonoursOnlyQurl();
    void serviceArgumentIsIgnored();
    void urlListFile_data();
    void urlListFile();
    void qtGuiOptionsAreLeftToQt_data();
    void qtGuiOptionsAreLeftToQt();

private:
    QTemporaryDir m_dir;
    // Both paths are set in initTestCase() and only read afterwards.
    QString m_torrent;
    QString m_folder;
};

namespace {

// What one parse printed on each stream, along with the parser itself for further questions.
struct CmdLineRun
{
    QByteArray out;
    QByteArray err;
    std::unique_ptr<AppCommandLine> line;
};

CmdLineRun cmdLineParse(const QStringList& args, bool restarted = false)
{
    // Declared before the buffers, which write into its byte arrays and so must be destroyed
    // first. The parser has to print during its construction, because both buffers end with this
    // function.
    CmdLineRun r;
    QBuffer out(&r.out);
    QBuffer err(&r.err);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // The program name is put in front, so the rows list only the real arguments.
    r.line = std::make_unique<AppCommandLine>(QStringList{"vlt"} + args, restarted, &out, &err);
    return r;
}

} // namespace

void TstAppCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The space here and the non-ASCII letters in the file name below make the rows cover quoting
    // and percent-encoding.
    m_folder = m_dir.filePath("a folder");
    QVERIFY(QDir().mkpath(m_folder));
    m_torrent = m_folder + QString::fromUtf8("/Füße ünd.torrent");
    QFile f(m_torrent);
    // Opening for writing creates the file; an empty one is enough, as the parser only turns its
    // path into a URL here.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TstAppCommandLine::help_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-h") << "-h";
    QTest::newRow("-?") << "-?";
    QTest::newRow("--help") << "--help";
}

void TstAppCommandLine::help()
{
    QFETCH(QString, option);
    // The URL beside the option must not become a download: help ends the run before any request
    // is made.
    const auto r = cmdLineParse({option, "https://example.com/a"});
    QVERIFY(r.line->helpShown());
    QVERIFY(r.line->endsRun());
    QCOMPARE(r.line->exitCode(), 0);
    QVERIFY(r.err.isEmpty());
    QVERIFY(r.line->newDownloadsRequest().downloads.isEmpty());
    const QString text = QString::fromLocal8Bit(r.out);
    for (const char* listed : {"--hidden", "--url", "--user-agent", "--silent", "--help"})
        QVERIFY2(text.contains(QLatin1String(listed)), listed);
    // These words must stay out of the usage text, even though --minimized, --install, --uninstall
    // and --qurl are accepted elsewhere in these tests.
    for (const char* unlisted : {"minimized", "install", "uninstall", "qurl"})
        QVERIFY2(!text.contains(QLatin1String(unlisted)), unlisted);
}

void TstAppCommandLine::version()
{
    // --version wins over both the option before it and the URL after it.
    const auto r = cmdLineParse({"--hidden", "--version", "https://example.com/a"});
    QVERIFY(r.line->versionShown());
    QVERIFY(r.line->endsRun());
    QCOMPARE(r.line->exitCode(), 0);
    QVERIFY(r.err.isEmpty());
    // The whole output is compared, including the final newline, so nothing else may be printed
    // with it.
    QCOMPARE(QString::fromLocal8Bit(r.out), QStringLiteral("Veltrane %1\n").arg(appVersionString()));
}

void TstAppCommandLine::requests_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("url"); // fully encoded; empty for no request
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<bool>("hidden");

    // Computed from the real path, with a space becoming %20 and ü becoming %C3%BC, to match the
    // encoded form that requests() compares.
    const QString torrentUrl = QString::fromLatin1(QUrl::fromLocalFile(m_torrent).toEncoded());
    QTest::newRow("torrent file") << QStringList{m_torrent} << torrentUrl << false << "" << false;
    // The option's URL is taken although the positional one comes first.
    QTest::newRow("-u beats positionals")
            << QStringList{"https://b.example/x", "-u", "https://a.example/y"} << "https://a.example/y" << false << ""
            << false;
    // The second link is valid but is not added; only a list file gives several downloads.
    QTest::newRow("first of two URLs") << QStringList{"https://a.example/1", "magnet:?xt=urn:btih:abc"}
                                       << "https://a.example/1" << false << "" << false;
    QTest::newRow("silent and agent with a URL")
            << QStringList{"-s", "--user-agent", "UA/1", "--url", "ftp://h.example/f"} << "ftp://h.example/f" << true
            << "UA/1" << false;
    // Being silent describes a download, so without one the flag is not kept: requests() expects
    // flags of 0 here.
    QTest::newRow("-s alone") << QStringList{"-s"} << "" << false << "" << false;
    QTest::newRow("--user-agent alone") << QStringList{"--user-agent", "UA/1"} << "" << false << "" << false;
    // An accepted spelling of a hidden start that the usage text does not mention.
    QTest::newRow("--minimized") << QStringList{"--minimized"} << "" << false << "" << true;
}

void TstAppCommandLine::requests()
{
    QFETCH(QStringList, args);
    QFETCH(QString, url);
    QFETCH(bool, silent);
    QFETCH(QString, userAgent);
    QFETCH(bool, hidden);

    const auto r = cmdLineParse(args);
    // On failure the parser's own message is printed, which tells more than a false value.
    QVERIFY2(!r.line->endsRun(), qPrintable(r.line->usageError()));
    QVERIFY(r.err.isEmpty());
    QCOMPARE(r.line->startHidden(), hidden);
    const auto& request = r.line->newDownloadsRequest();
    // Without a URL the request must be entirely blank, flags included, and the checks on the
    // first download below would have nothing to read.
    if (url.isEmpty()) {
        QVERIFY(request.downloads.isEmpty());
        QCOMPARE(request.flags, 0);
        return;
    }
    QCOMPARE(request.downloads.size(), 1);
    // A bit array of size one with its bit set: the single download is selected.
    QCOMPARE(request.selectedDownloads, QBitArray(1, true));
    QCOMPARE(QString::fromLatin1(request.downloads.first()->source.url.toEncoded()), url);
    QCOMPARE(request.downloads.first()->createdBy, 1);
    QCOMPARE(request.downloads.first()->rarelySet->userAgent, userAgent);
    QCOMPARE(request.isSilent(), silent);
}

void TstAppCommandLine::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named"); // what the message must quote

    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "frobnicate";
    QTest::newRow("missing value") << QStringList{"-u"} << "-u";
    // The argument is 20 characters of address plus 71680 letters, 71700 in all. Otherwise it is a
    // well-formed link, so its length is the reason for the refusal.
    const QString huge = "https://example.com/" + QString(70 * 1024, QLatin1Char('a'));
    // The message quotes only the start of the argument, up to this length.
    QTest::newRow("70 KiB argument") << QStringList{huge} << huge.left(AppCommandLine::QuotedArgumentLength);
    QTest::newRow("-u not a url") << QStringList{"-u", "not a url"} << "not a url";
    QTest::newRow("bare word") << QStringList{"download-this"} << "download-this";
    // The folder exists, so existence alone does not make a path acceptable.
    QTest::newRow("folder") << QStringList{m_folder} << m_folder;
    QTest::newRow("missing file") << QStringList{m_folder + "/none.torrent"} << m_folder + "/none.torrent";
    // One bad word refuses the whole command; the good link before it is not downloaded.
    QTest::newRow("bad word after a URL") << QStringList{"https://a.example/1", "oops"} << "oops";
}

void TstAppCommandLine::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);

    const auto r = cmdLineParse(args);
    QVERIFY(r.line->hasUsageError());
    QVERIFY(r.line->endsRun());
    QVERIFY(!r.line->helpShown());
    QCOMPARE(r.line->exitCode(), 2);
    QVERIFY(r.line->newDownloadsRequest().downloads.isEmpty());
    // A refusal leaves standard output empty, so a script reading it gets nothing mistaken for a
    // result.
    QVERIFY(r.out.isEmpty());
    // The one-line error, then the usage as --help gives it.
    const QString err = QString::fromLocal8Bit(r.err);
    const QString firstLine = err.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(firstLine, r.line->usageError());
    // The failure message is cut to 300 characters, as the line may quote a very long argument.
    QVERIFY2(firstLine.contains(named), qPrintable(firstLine.left(300)));
    QVERIFY(firstLine.contains("--help"));
    // Holds for the 70 KiB row as well, which proves that the quotation is shortened.
    QVERIFY(firstLine.size() < 400);
    const auto help = cmdLineParse({"--help"});
    // The rest begins with the newline that ends the error line, then one blank line, then exactly
    // the text that --help prints.
    QCOMPARE(err.mid(firstLine.size()), QStringLiteral("\n\n") + QString::fromLocal8Bit(help.out));
}

void TstAppCommandLine::urlListFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QStringList>("urls");   // empty: a usage error
    // Four lines give three links: the blank one is skipped, and the spaces and carriage return
    // around the second are trimmed.
    QTest::newRow("links and blank lines") << QByteArray("https://a.example/1\n\n  ftp://b.example/2  \r\nmagnet:?xt=urn:btih:abc\n")
                                           << QStringList{"https://a.example/1", "ftp://b.example/2",
                                                          "magnet:?xt=urn:btih:abc"};
    // A single bad line refuses the whole file, so the good link before it is not taken either.
    QTest::newRow("a word among links") << QByteArray("https://a.example/1\nnot a link\n") << QStringList{};
    // A file that is readable but holds no link is refused like a missing one.
    QTest::newRow("blank lines only") << QByteArray("\n \n") << QStringList{};
    QTest::newRow("no such file") << QByteArray() << QStringList{};
}

// Every link of the file in one request, in the file's order.
void TstAppCommandLine::urlListFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, urls);
    // Named after the row, so the rows do not see each other's files and the path of the row
    // without content stays absent.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".txt");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto r = cmdLineParse({"-s", "--url-list", path});
    const auto& request = r.line->newDownloadsRequest();
    if (urls.isEmpty()) {
        QVERIFY(r.line->hasUsageError());
        QCOMPARE(r.line->exitCode(), 2);
        QVERIFY(request.downloads.isEmpty());
        // The message names either the file or the offending line, depending on what went wrong.
        QVERIFY(r.line->usageError().contains(path) || r.line->usageError().contains("not a link"));
        return;
    }
    QVERIFY2(!r.line->endsRun(), qPrintable(r.line->usageError()));
    QVERIFY(request.isSilent());
    // Collected in request order, so the comparison below also catches links that were swapped.
    QStringList got;
    for (const auto& info : request.downloads) {
        got << info->source.url.toString();
        QCOMPARE(info->createdBy, 1);
    }
    QCOMPARE(got, urls);
    // One bit for each link, all set: every download of the list is selected.
    QCOMPARE(request.selectedDownloads, QBitArray(int(urls.size()), true));
}

void TstAppCommandLine::restartedParseHonoursOnlyQurl()
{
    // The last argument marks a restarted run. The options it ignores must still parse without an
    // error, since a restart may repeat the first start's arguments.
    const auto r = cmdLineParse({"--hidden", "--install", "--uninstall", "-s", "https://a.example/1", "--qurl",
                                 "file:///ui/main.qml"},
                                true);
    QVERIFY(!r.line->endsRun());
    QVERIFY(!r.line->startHidden());
    QVERIFY(!r.line->performInstall());
    QVERIFY(!r.line->performUninstall());
    QVERIFY(r.line->newDownloadsRequest().downloads.isEmpty());
    QCOMPARE(r.line->qmlUiUrl(), QUrl("file:///ui/main.qml"));

    // The counterpart: without the restart mark --install takes effect, so its absence above is
    // due to the mark and not to the parsing.
    const auto first = cmdLineParse({"--install", "--qurl", "file:///ui/main.qml"});
    QVERIFY(first.line->performInstall());
    QCOMPARE(first.line->qmlUiUrl(), QUrl("file:///ui/main.qml"));
}

void TstAppCommandLine::serviceArgumentIsIgnored()
{
    const auto r = cmdLineParse({"-service", "https://a.example/1"});
    QVERIFY2(!r.line->endsRun(), qPrintable(r.line->usageError()));
    // Read as a cluster of short options, "-service" would begin with -s and make the download
    // silent.
    QVERIFY(!r.line->newDownloadsRequest().isSilent());
    QCOMPARE(r.line->newDownloadsRequest().downloads.size(), 1);
}

void TstAppCommandLine::qtGuiOptionsAreLeftToQt_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("url"); // empty: no request; "!": a usage error
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("silent");

    // The value has to be skipped together with its option, otherwise "offscreen" would be a bare
    // word and refused.
    QTest::newRow("-platform X, then a URL")
            << QStringList{"-platform", "offscreen", "https://a.example/1"} << "https://a.example/1" << false << false;
    // With the equals sign the value is part of the same argument, so the next one must not be
    // swallowed and --hidden still counts.
    QTest::newRow("--platform=X") << QStringList{"--platform=xcb", "--hidden"} << "" << true << false;
    // Mixes options with a value and one without: -reverse takes none, so the option following it
    // must not be skipped as its value.
    QTest::newRow("style, reverse, geometry, title")
            << QStringList{"-style", "Fusion", "-reverse", "-qwindowgeometry", "640x480+0+0", "-qwindowtitle", "T",
                           "--hidden"}
            << "" << true << false;
    // ":0" goes with -display, while the -s after it is the program's own and makes the request
    // silent.
    QTest::newRow("-display before -s") << QStringList{"-display", ":0", "-s", "https://a.example/2"}
                                        << "https://a.example/2" << false << true;
    // Qt leaves a value-taking option without its value, and so does the parse.
    QTest::newRow("-platform without a value") << QStringList{"-platform"} << "!" << false << false;
    // After the double dash an argument is positional whatever it looks like, so this is a bare
    // word and refused.
    QTest::newRow("after --, a positional") << QStringList{"--", "-reverse"} << "!" << false << false;
    // Qt's options are matched by whole name, not by how they begin.
    QTest::newRow("a lookalike is ours to refuse") << QStringList{"--platforms", "x"} << "!" << false << false;
}

void TstAppCommandLine::qtGuiOptionsAreLeftToQt()
{
    QFETCH(QStringList, args);
    QFETCH(QString, url);
    QFETCH(bool, hidden);
    QFETCH(bool, silent);
    const auto r = cmdLineParse(args);
    // The mark is no URL, so it cannot be confused with an expected download.
    if (url == QLatin1String("!")) {
        QVERIFY(r.line->hasUsageError());
        return;
    }
    QVERIFY2(!r.line->endsRun(), qPrintable(r.line->usageError()));
    QVERIFY(r.err.isEmpty());
    QCOMPARE(r.line->startHidden(), hidden);
    const auto& downloads = r.line->newDownloadsRequest().downloads;
    // first() needs a non-empty list, so a request without downloads is compared as an empty
    // string.
    QCOMPARE(downloads.isEmpty() ? QString() : downloads.first()->source.url.toString(), url);
    QCOMPARE(r.line->newDownloadsRequest().isSilent(), silent);
}

QTEST_GUILESS_MAIN(TstAppCommandLine)
#include "tst_appcommandline.moc"
