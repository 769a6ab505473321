/*
 * Exercises the helper calls of CppQmlApp: importing URL lists, drops and pastes, link icons, size
 * texts, log switches, opening links and the self-test offer, along with the build date parser.
 * Most tests fill a Sources with a lambda or a temporary settings.ini, build the app from it, make
 * one call and compare signals, requests or return values. Links are caught by OpenedUrls, which
 * stands in for the desktop's handlers while it exists. Tests with several cases take their rows
 * from the matching _data function.
 */
#include <QDesktopServices>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/cppqmlbuildinfo.h"
#include "appqsettings.h"
#include "cppqmlapp.h"

namespace {

const QString kInvalidLine3 =
    QStringLiteral("Line 3 contains an invalid URL. The file must contain one URL per line.");
const QString kNoUrls = QStringLiteral("The file contains no URLs. Add one URL per line and try again.");

// Records what QDesktopServices was asked to open, for every scheme a test uses.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Refused schemes are listed as well as accepted ones, so that a wrongly opened address is
    // recorded and counted instead of going to the desktop.
    static constexpr const char* Schemes[] = {"http", "https", "ftp", "file", "vlt", "javascript", "smb"};
    OpenedUrls()
    {
        // Handlers are registered for the whole process and called by slot name, so open must
        // remain a slot that takes a QUrl.
        for (const char* scheme : Schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedUrls() override
    {
        // Without this the process would keep handlers that point to a destroyed object, and a
        // later test could call into it.
        for (const char* scheme : Schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TstCppQmlAppUtilities : public QObject
{
    Q_OBJECT
private slots:
    void urlListFile_data();
    void urlListFile();
    void unreadableUrlListFileCreatesNothing();
    void onDropped_data();
    void onDropped();
    void pasteFromClipboard_data();
    void pasteFromClipboard();
    void magnetLinksGetTheThemeIcon();
    void sizeTexts_data();
    void sizeTexts();
    void logSwitchesWriteSettingsIni();
    void onlyWebAddressesAreOpened_data();
    void onlyWebAddressesAreOpened();
    void externalLinksComeFromSettingsIni();
    void buildDateTimeReadsTheCompilersStamp_data();
    void buildDateTimeReadsTheCompilersStamp();
    void selfTestNeedsTestVersionAndFeature();
};

// Each row fills either created or error: an empty error means that the import must succeed with
// exactly the listed URLs.
void TstCppQmlAppUtilities::urlListFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QString>("error");
    // Blanks around a URL and the CR of a CRLF line end are stripped, and the line end at the
    // close adds no further entry.
    QTest::newRow("ftp then https, in order")
        << QByteArray("ftp://a.example/f.iso\r\n  https://b.example/g.zip  \n") << QStringList{"ftp://a.example/f.iso",
                                                                                            "https://b.example/g.zip"}
        << QString();
    QTest::newRow("empty first line, bad third")
        << QByteArray("\nhttps://a.example/x\nnot a url\nhttps://b.example/y") << QStringList() << kInvalidLine3;
    QTest::newRow("old Mac line ends count") << QByteArray("https://a.example/x\r\r%%%") << QStringList()
                                             << kInvalidLine3;
    // Lines holding nothing but blanks are not errors in themselves; the complaint is that no URL
    // remains.
    QTest::newRow("blanks only") << QByteArray(" \n\t\r\n\n") << QStringList() << kNoUrls;
    QTest::newRow("empty file") << QByteArray() << QStringList() << kNoUrls;
    // The bytes FF and FE can't occur in UTF-8, so the line is refused although its beginning
    // looks like a good URL.
    QTest::newRow("not UTF-8 on line 3")
        << QByteArray("https://a.example/x\n\nhttps://b.example/\xff\xfe") << QStringList() << kInvalidLine3;
    QTest::newRow("binary on line 3") << QByteArray("https://a.example/x\n\nhttp://b\x01\x02", 31) << QStringList()
                                      << kInvalidLine3;
}

void TstCppQmlAppUtilities::urlListFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, created);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    QFile file(path);
    // Opened without the Text flag, so the line ends reach the disk exactly as the row gives them
    // on every platform.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the bytes; the import opens the path by itself and could otherwise see an
    // empty file.
    file.close();

    QList<QStringList> requests;
    CppQmlApp::Sources sources;
    sources.createIncomingDownload = [&](const QStringList& urls) { requests << urls; };
    CppQmlApp app(sources);
    QSignalSpy failed(&app, &CppQmlApp::importListOfUrlsFromFileFailed);
    app.importListOfUrlsFromFile(path);
    if (error.isEmpty()) {
        QCOMPARE(failed.count(), 0);
        // The expected value is a list with one element: all URLs of the file go out in a single
        // request, not one request each.
        QCOMPARE(requests, QList<QStringList>{created});
    } else {
        QVERIFY(requests.isEmpty());
        QCOMPARE(failed.count(), 1);
        // The signal carries the path first and the message second.
        QCOMPARE(failed.at(0).at(0).toString(), path);
        QCOMPARE(failed.at(0).at(1).toString(), error);
    }
}

void TstCppQmlAppUtilities::unreadableUrlListFileCreatesNothing()
{
    int requests = 0;
    CppQmlApp::Sources sources;
    sources.createIncomingDownload = [&](const QStringList&) { ++requests; };
    CppQmlApp app(sources);
    QSignalSpy failed(&app, &CppQmlApp::importListOfUrlsFromFileFailed);
    app.importListOfUrlsFromFile("/nonexistent/list.txt");
    QCOMPARE(requests, 0);
    QCOMPARE(failed.count(), 1);
    // The file's own error text.
    QFile unreadable("/nonexistent/list.txt");
    // Opening the same path here yields the expected text, so the test doesn't depend on the
    // platform's wording.
    QVERIFY(!unreadable.open(QIODevice::ReadOnly));
    QCOMPARE(failed.at(0).at(1).toString(), unreadable.errorString());
}

void TstCppQmlAppUtilities::onDropped_data()
{
    QTest::addColumn<QVariantMap>("drop");
    QTest::addColumn<QList<QUrl>>("emitted");
    const QList<QUrl> two{QUrl("https://a.example/x"), QUrl("file:///tmp/y")};
    QTest::newRow("urls win over text") << QVariantMap{{"hasUrls", true},
                                                       {"urls", QVariant::fromValue(two)},
                                                       {"hasText", true},
                                                       {"text", "https://c.example"}}
                                        << two;
    QTest::newRow("text only") << QVariantMap{{"hasUrls", false}, {"hasText", true}, {"text", "https://c.example/z"}}
                               << QList<QUrl>{QUrl("https://c.example/z")};
    QTest::newRow("neither") << QVariantMap{{"hasUrls", false}, {"hasText", false}} << QList<QUrl>();
    // The bracket of the IPv6 host is never closed, so QUrl finds the text invalid. The row also
    // leaves out hasUrls, which then reads as an invalid variant and has to count as false.
    QTest::newRow("text that is no url") << QVariantMap{{"hasText", true}, {"text", "http://[::1"}} << QList<QUrl>();
}

void TstCppQmlAppUtilities::onDropped()
{
    QFETCH(QVariantMap, drop);
    QFETCH(QList<QUrl>, emitted);
    QObject event;
    // setProperty creates dynamic properties on a plain QObject, which is enough for code that
    // reads the event by property name.
    for (auto it = drop.cbegin(); it != drop.cend(); ++it)
        event.setProperty(it.key().toUtf8(), it.value());
    CppQmlApp app;
    QSignalSpy dropped(&app, &CppQmlApp::urlsDropped);
    app.onDropped(&event);
    // A null event must be ignored. It follows the real drop, so the counts below would show an
    // extra signal from either call.
    app.onDropped(nullptr);
    if (emitted.isEmpty()) {
        QCOMPARE(dropped.count(), 0);
    } else {
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.at(0).at(0).value<QList<QUrl>>(), emitted);
    }
}

void TstCppQmlAppUtilities::pasteFromClipboard_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QList<QStringList>>("requests");
    QTest::newRow("empty clipboard") << QString() << QList<QStringList>();
    // Text made up of line ends yields no lines, and then no request is made rather than an empty
    // one.
    QTest::newRow("line ends only") << "\r\n\n\r" << QList<QStringList>();
    // Neither trimmed nor checked here: the request builder judges the texts.
    QTest::newRow("lines, in order")
        << "https://a.example/x\r\n\r\nftp://b.example/y\r not a url"
        << QList<QStringList>{{"https://a.example/x", "ftp://b.example/y", " not a url"}};
}

void TstCppQmlAppUtilities::pasteFromClipboard()
{
    QFETCH(QString, clipboard);
    QList<QStringList> requests;
    CppQmlApp::Sources sources;
    sources.createIncomingDownload = [&](const QStringList& urls) { requests << urls; };
    CppQmlApp app(sources);
    QGuiApplication::clipboard()->setText(clipboard);
    app.pasteUrlsFromClipboard();
    // Compares with the row's requests column. The outer list counts the requests and the inner
    // one holds the lines, so three lines in one paste are still one request.
    QTEST(requests, "requests");
    // The clipboard outlives this test, so the text is removed before the next row or test runs.
    QGuiApplication::clipboard()->clear();
}

void TstCppQmlAppUtilities::magnetLinksGetTheThemeIcon()
{
    CppQmlApp app;
    // QUrl lower-cases the scheme, so MAGNET has to be recognised like magnet.
    const QUrl magnet("MAGNET:?xt=urn:btih:abc");
    QCOMPARE(app.linkIcon(magnet, {}, true), QString("qrc:/qml_ui/images/desktop/magnet.svg"));
    // The last argument picks the folder: true gives desktop/ and false gives desktop/dark/.
    QCOMPARE(app.linkIcon(magnet, {}, false), QString("qrc:/qml_ui/images/desktop/dark/magnet.svg"));
    // The word magnet in a path is not enough; the scheme decides, and other links get an empty
    // icon here.
    QCOMPARE(app.linkIcon(QUrl("https://a.example/magnet"), {}, true), QString());
}

// Column b is the total and is used by the two progress kinds alone; the other rows pass 0 to fill
// it.
void TstCppQmlAppUtilities::sizeTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("negative is 0 B") << "bytes" << qint64(-5) << qint64(0) << "0 B";
    // 1001 / 1024 is 0.978, shown as 0.98 KB. The step to the next unit thus comes before a full
    // 1024 bytes are reached.
    QTest::newRow("1001 bytes") << "bytes" << qint64(1001) << qint64(0) << "0.98 KB";
    QTest::newRow("1536 bytes") << "bytes" << qint64(1536) << qint64(0) << "1.50 KB";
    QTest::newRow("negative speed") << "speed" << qint64(-1) << qint64(0) << "0 B/s";
    QTest::newRow("speed") << "speed" << qint64(2621440) << qint64(0) << "2.50 MB/s";
    // Divided by 1048576, the two values are 1.50 and about 3.20. Both share one unit, written
    // once at the end; the short form drops its B.
    QTest::newRow("progress long") << "progress" << qint64(1572864) << qint64(3355443) << "1.50 / 3.20 MB";
    QTest::newRow("progress short") << "short progress" << qint64(1572864) << qint64(3355443) << "1.50 / 3.20 M";
    // When done and total are equal, a single size is shown without the slash.
    QTest::newRow("progress equal") << "progress" << qint64(1536) << qint64(1536) << "1.50 KB";
    // A total of -1 means unknown and is shown as a dash, while the part already done keeps its
    // own unit.
    QTest::newRow("progress unknown total") << "progress" << qint64(1536) << qint64(-1)
                                            << QString("1.50 KB / ") + QChar(0x2014);
}

void TstCppQmlAppUtilities::sizeTexts()
{
    QFETCH(QString, kind);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(QString, expected);
    // Fixes the decimal separator to a point. Under a locale that uses a comma, the expected texts
    // would not match.
    QLocale::setDefault(QLocale::c());
    CppQmlApp app;
    QString text;
    if (kind == "bytes")
        text = app.bytesAsText(a);
    else if (kind == "speed")
        text = app.speedAsText(a);
    else
        text = app.bytesProgressAsText(a, b, kind == "short progress");
    QCOMPARE(text, expected);
}

void TstCppQmlAppUtilities::logSwitchesWriteSettingsIni()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    CppQmlApp::Sources sources;
    sources.qsettings = QSharedPointer<AppQSettings>::create(path);
    CppQmlApp app(sources);
    QCOMPARE(app.appqSettingsIniFilePath(), path);

    app.setDownloadsManagementLoggingEnabled(true);
    QVERIFY(app.isDownloadsManagementLoggingEnabled());
    app.setLogVerbocityLevelDebug(true);
    QVERIFY(app.isLogVerbocityLevelDebug());
    app.setLogDisabled(true);
    QVERIFY(app.isLogDisabled());
    // Disabling the log also ends the debug level, since both are stored in the one
    // logVerbosityLevel value, which is 0 once the log is off.
    QVERIFY(!app.isLogVerbocityLevelDebug());
    // Writes pending changes to disk before a second QSettings object opens the same file.
    sources.qsettings->sync();
    QSettings ini(path, QSettings::IniFormat);
    // Switching the log off leaves the categories alone: 3 is still stored here, and it falls to 1
    // below when downloads management is taken out, so that switch accounts for the bit worth 2.
    QCOMPARE(ini.value("logCategories").toInt(), 3);
    QCOMPARE(ini.value("logVerbosityLevel").toInt(), 0);

    app.setDownloadsManagementLoggingEnabled(false);
    sources.qsettings->sync();
    // The reader was opened earlier, so it has to sync as well to pick up the new value.
    ini.sync();
    QCOMPARE(ini.value("logCategories").toInt(), 1);
}

// Rows cover both conditions for opening an address: an accepted scheme, which is http, https or
// ftp here, and a host.
void TstCppQmlAppUtilities::onlyWebAddressesAreOpened_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://a.example/f.zip" << true;
    // QUrl stores the scheme in lower case, so this reaches the handler registered for http.
    QTest::newRow("http, upper-case scheme") << "HTTP://a.example/" << true;
    QTest::newRow("ftp") << "ftp://a.example/pub/f.iso" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("our own scheme") << "vlt://remote_control?id=x" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("share") << "smb://host/share" << false;
    // With a single slash the rest is a path. The scheme is acceptable but the host is empty, so
    // nothing is opened.
    QTest::newRow("no host") << "https:/nohost" << false;
    QTest::newRow("empty") << "" << false;
}

void TstCppQmlAppUtilities::onlyWebAddressesAreOpened()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    // Has to exist before the call below, or an accepted address would go to the real desktop.
    OpenedUrls recorder;
    CppQmlApp app;
    app.openDownloadUrl(QUrl(url));
    QCOMPARE(recorder.urls.size(), opened ? 1 : 0);
}

void TstCppQmlAppUtilities::externalLinksComeFromSettingsIni()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        // The inner block destroys this object, which writes the values to disk before
        // AppQSettings opens the file.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("trackerListLink", "https://trackers.example/list");
        ini.setValue("markOfTheWebHelpLink", "file:///home/u/run.desktop");
    }
    CppQmlApp::Sources sources;
    sources.qsettings = QSharedPointer<AppQSettings>::create(path);
    CppQmlApp app(sources);
    OpenedUrls recorder;
    // Of the four calls just this one may open something: the second link has no entry in the
    // file, the third holds a file address, and the last passes a bare 7 cast to the enum.
    app.openExternalLink(AbstractDownloadsUi::TrackerListLink);
    app.openExternalLink(AbstractDownloadsUi::LocalizationLink);
    app.openExternalLink(AbstractDownloadsUi::MarkOfTheWebFeatureHelpLink);
    app.openExternalLink(static_cast<AbstractDownloadsUi::ExternalLink>(7));
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl("https://trackers.example/list")});
}

void TstCppQmlAppUtilities::buildDateTimeReadsTheCompilersStamp_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("two-digit day") << "Dec 17 2026" << "22:05:09" << QDateTime(QDate(2026, 12, 17), QTime(22, 5, 9));
    // The compiler's __DATE__ pads a one-digit day with a space, hence the two blanks before the
    // 7.
    QTest::newRow("padded one-digit day") << "Mar  7 2026" << "01:02:03" << QDateTime(QDate(2026, 3, 7), QTime(1, 2, 3));
    // Text that can't be parsed gives an invalid QDateTime rather than a guessed date.
    QTest::newRow("not a date") << "Foo 99 20xx" << "aa:bb:cc" << QDateTime();
}

void TstCppQmlAppUtilities::buildDateTimeReadsTheCompilersStamp()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QDateTime, expected);
    QCOMPARE(CppQmlBuildInfo::parseBuildDateTime(date, time), expected);
}

void TstCppQmlAppUtilities::selfTestNeedsTestVersionAndFeature()
{
    QTemporaryDir dir;
    CppQmlApp::Sources sources;
    sources.qsettings = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    // The feature is present from the start, so the first launch below is refused purely because
    // the test version is off.
    sources.hasFeature = [](AppFeatures::Feature f) { return f == AppFeatures::SelfTest; };
    CppQmlApp app(sources);
    QSignalSpy requested(&app, &CppQmlApp::selfTestRequested);
    QSignalSpy changed(&app, &CppQmlApp::testVersionChanged);
    app.launchSelfTest();
    QCOMPARE(requested.count(), 0);

    app.setTestVersion(true);
    // Repeating the same value must not signal again, so the count stays at 1.
    app.setTestVersion(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(app.isSelfTestAvail());
    app.launchSelfTest();
    QCOMPARE(requested.count(), 1);

    // The self-test process itself offers no second one.
    sources.selfTestMode = true;
    CppQmlApp selfTesting(sources);
    QSignalSpy selfTestingRequested(&selfTesting, &CppQmlApp::selfTestRequested);
    // The feature and the test version are both on here, which leaves selfTestMode as the reason
    // for the refusal.
    selfTesting.setTestVersion(true);
    QVERIFY(selfTesting.isSelfTestMode());
    QVERIFY(!selfTesting.isSelfTestAvail());
    selfTesting.launchSelfTest();
    QCOMPARE(selfTestingRequested.count(), 0);
}

// Creates a GUI application, which the clipboard and the desktop services need.
QTEST_MAIN(TstCppQmlAppUtilities)
#include "tst_cppqmlapputilities.moc"
