/*
 * Runs the browser host as a separate process and talks to it as a browser would, with
 * length-prefixed JSON frames on its standard streams. The main program is played by a server
 * inside the test process, whose downloads processor answers according to the URL's path. A test
 * starts the server before the host, after it or not at all, which covers the connected, the
 * queued and the database-only case. Server and host meet through the runtime folder that init()
 * sets up, so that has to come first. As the server lives in this process, waits for the host must
 * keep the event loop running.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "abstractjsonrequestsmanager.h"
#include "appdataaccesshelper.h"
#include "appfrontendchannelfactory.h"
#include "appremotefrontendservermodule.h"
#include "appsettingsmanager.h"
#include "bhhostprocess.h"
#include "frontendchannelrig.h"
#include "inet/qt/download/abstractnetworkcookiesprovider.h"
#include "qt/misc/portablepathsmapper.h"

namespace {

// The main program's processor as the test tells it to answer: by the path
// of the first download's URL.
class BfAnsweringProcessor : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    explicit BfAnsweringProcessor(QSharedPointer<std::atomic<qint64>> ids) : m_ids(std::move(ids)) {}
    // Numbers the job from the counter handed over by the factory, so its ids stay distinct from
    // others drawn from the same counter.
    AbstractNewDownloadsRequestJob createJob() override { return makeNewDownloadsRequestJob(*m_ids); }
    // Decides at once, inside the call. A path without a branch of its own, such as "/added",
    // counts as added without trouble, while "/never" leaves the job without an outcome.
    void process(AbstractNewDownloadsRequestJob job) override
    {
        // Recorded before a signal goes out, so a test that has read the host's answer also finds
        // the job here.
        jobs.append(job);
        // value(0) gives a null pointer for an empty list; the path is then empty and the job is
        // accepted by the last branch.
        const QString path = job.request.downloads.value(0) ? job.request.downloads[0]->source.url.path() : QString();
        if (path == "/exists")
            emit finished(job.id, false, true, AbortedByAlreadyExists, QString(), false);
        else if (path == "/declined")
            emit finished(job.id, false, true, AbortedByUser, QString(), false);
        else if (path == "/failed")
            emit finished(job.id, false, false, AbortedByUnknown, "disk full", false);
        else if (path == "/refused")
            emit finished(job.id, true, false, AbortedByUnknown, "Access denied", true);
        else if (path == "/retried") {
            // Has to precede finished(): the outcome below carries the same flags as "/refused",
            // and the announced retry together with the empty error text makes the host answer "1"
            // instead of a failure.
            emit retryPending(job.id, "Connection refused", QDateTime::currentDateTimeUtc().addSecs(1));
            emit finished(job.id, true, false, AbortedByUnknown, QString(), true);
        }
        else if (path != "/never")
            emit finished(job.id, true, false, AbortedByUnknown, QString(), false);
    }
    // In order of arrival and never emptied, so indexes and counts in a test include its earlier
    // jobs.
    QList<AbstractNewDownloadsRequestJob> jobs;

private:
    QSharedPointer<std::atomic<qint64>> m_ids;
};

// The extra text lands inside the download object right after the URL, so it has to begin with a
// comma. Nothing is escaped: the arguments must already be valid inside JSON strings. The result
// ends in "}]}}", which one test relies on when it inserts a field next to the downloads list.
QByteArray bfCreate(const QByteArray& id, const QByteArray& url, const QByteArray& extra = "")
{
    return R"({"id":")" + id + R"(","type":"create_downloads","create_downloads":{"downloads":[{"url":")" + url
        + "\"" + extra + "}]}}";
}

// Results are compared byte for byte, so spacing and key order count. The keys stand in
// alphabetical order, the order in which QJsonObject writes them.
QByteArray bfResult(const QByteArray& id, const QByteArray& type, const QByteArray& result,
                    const QByteArray& error = "")
{
    return R"({"error":")" + error + R"(","id":")" + id + R"(","isResponse":true,"result":")" + result
        + R"(","type":")" + type + "\"}";
}

// Text that does not parse gives an empty object, and so does the "(no frame)" marker. An empty id
// therefore proves nothing by itself; tests check the type or the settings as well.
QJsonObject bfJson(const QByteArray& frame)
{
    return QJsonDocument::fromJson(frame).object();
}

// The main program's data folder under the host's temporary home.
QString bfDataDir(const HostProcess& host)
{
    return host.home.filePath("data/Ombrix/Veltrane");
}

// Opens the database the host reads when it is not portable, creating the folder first. Tests fill
// it before the host starts and read it after the host has finished.
QSharedPointer<AppDataAccessHelper> bfDatabase(const HostProcess& host)
{
    QDir().mkpath(bfDataDir(host));
    return QSharedPointer<AppDataAccessHelper>::create(QDir(bfDataDir(host)),
                                                       QSharedPointer<PortablePathsMapper>::create(false));
}

// A missing file reads as empty, so a comparison of before and after also catches a database that
// was created in between.
QByteArray bfFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits with qWait() so that the server in this process goes on working. The condition is
// evaluated once more after the loop, even when it has just been true, so it must be repeatable
// and free of side effects.
template <typename F>
bool bfWaitFor(F condition, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return condition();
}

} // namespace

class TestBhFrontend : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void createDownloadsReachTheMainProgram();
    void startedByChromiumNamesBrowser2();
    void startsVltOnceAndSendsTheQueuedJob();
    void settingsFromTheDatabaseWhileDisconnected();
    void portableHostReadsItsOwnData();
    void settingsOverTheConnection();
    void cookiesQueriesCrossTheHost();
    void badInputIsAnsweredClearly();
    void snifferDownloadsAnswerNoTask();
    void damagedDatabaseStillAnswers();

private:
    bool startServer();
    // Reads frames from the host while the event loop runs (the server is in this process).
    QByteArray readFrame(HostProcess& host, int timeoutMs = 10000);

    // Replaced before each test; the old folder is deleted with its last pointer.
    QSharedPointer<QTemporaryDir> m_runtime;
    QSharedPointer<TestFrontendServer> m_server;
    // Null until the factory's callback has run, so tests look at it after the host has answered a
    // job.
    QSharedPointer<BfAnsweringProcessor> m_processor;
};

void TestBhFrontend::init()
{
    // The previous test's server goes before its runtime folder does, as the folder is removed
    // when m_runtime is replaced below.
    m_server.reset();
    m_processor.reset();
    m_runtime = QSharedPointer<QTemporaryDir>::create();
    // The XDG base directory specification asks for a runtime folder that only its owner can
    // access.
    QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

// Can be called while a host is already running, which is how a main program that comes up late is
// played.
bool TestBhFrontend::startServer()
{
    m_server = QSharedPointer<TestFrontendServer>::create(AppRemoteFrontendServerModule::defaultServerName());
    // The factory is shared by the whole process, so this replaces the callback of an earlier
    // test. It is installed before start(), so that the server finds it when it needs a processor.
    AppFrontendChannelFactory::instance().incomingDownloadsProcessor =
        [this](const AppFrontendChannelFactory::ProcessorArgs& args) {
            m_processor = QSharedPointer<BfAnsweringProcessor>::create(args.requestIds);
            return qSharedPointerCast<AbstractIncomingDownloadsProcessor>(m_processor);
        };
    return m_server->start();
}

// Takes one frame from the host's output: four length bytes, lowest first, then that many bytes of
// JSON. On timeout it returns a marker that is no JSON, and tests with a short timeout use this to
// show that the host stayed silent.
QByteArray TestBhFrontend::readFrame(HostProcess& host, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The buffer belongs to the host object and outlives the call: one read may bring several
        // frames or part of one, and the rest is kept for the next call.
        host.output += host.process.readAllStandardOutput();
        if (host.output.size() >= 4) {
            quint32 n = 0;
            // Bytes 5, 1, 0, 0 give 5 + 1 * 256 = 261. The cast to quint8 keeps bytes above 127
            // from being sign-extended into the higher bits.
            for (int i = 0; i < 4; ++i)
                n |= quint32(quint8(host.output[i])) << (8 * i);
            // A frame that has arrived in part stays in the buffer until the rest is there.
            if (host.output.size() >= 4 + qsizetype(n)) {
                const QByteArray frame = host.output.mid(4, n);
                host.output.remove(0, 4 + n);
                return frame;
            }
        }
        QTest::qWait(10);
    }
    return "(no frame)";
}

void TestBhFrontend::createDownloadsReachTheMainProgram()
{
    QVERIFY(startServer());
    HostProcess host({}, {}, m_runtime->path());
    QVERIFY(host.started());
    host.send(bhBinaryFrame(bfCreate(
        "a", "http://files.example/added",
        R"(,"httpReferer":"http://page.example/r","documentUrl":"http://page.example/doc",)"
        R"("httpCookies":"sid=1; broken; lang=en","suggestedName":"../../report.final.pdf","userAgent":"UA/1")")));
    // Reading the answer first makes sure that the job has reached the processor before its
    // contents are checked.
    QCOMPARE(readFrame(host), bfResult("a", "create_downloads", "1"));
    QCOMPARE(m_processor->jobs.size(), 1);
    const auto& request = m_processor->jobs[0].request;
    QCOMPARE(request.source, 1);
    // No known browser started this host. The next test gets 2 in the same field.
    QCOMPARE(request.sourceWebBrowser, -1);
    QCOMPARE(request.downloads.size(), 1);
    const auto& info = *request.downloads[0];
    QCOMPARE(info.source.url, QUrl("http://files.example/added"));
    QCOMPARE(info.source.referer, "http://page.example/r");
    QCOMPARE(info.source.webPageUrl, QUrl("http://page.example/doc"));
    // Read up to the part without "=".
    QCOMPARE(info.source.rarelySet->cookies.size(), 1);
    QCOMPARE(info.source.rarelySet->cookies[0].name(), "sid");
    // The folders in "../../report.final.pdf" are gone, and the split is at the last dot:
    // "report.final" and "pdf".
    QCOMPARE(info.rarelySet->preferredFileTitle, "report.final");
    QCOMPARE(info.rarelySet->preferredFileExt, "pdf");
    QCOMPARE(info.rarelySet->userAgent, "UA/1");
    QCOMPARE(info.createdBy, 1);
    QCOMPARE(request.selectedDownloads.count(true), 1);

    // Outcomes; two tasks sharing one id each get their own.
    host.send(bhBinaryFrame(bfCreate("s", "http://h/exists")) + bhBinaryFrame(bfCreate("s", "http://h/declined"))
              + bhBinaryFrame(bfCreate("f", "http://h/failed")) + bhBinaryFrame(bfCreate("n", "no-scheme"))
              + bhBinaryFrame(bfCreate("d", "http://h/refused")) + bhBinaryFrame(bfCreate("r", "http://h/retried")));
    // Six tasks went out in one write, so six answers are due.
    QList<QByteArray> frames;
    for (int i = 0; i < 6; ++i)
        frames << readFrame(host);
    // The refused one is answered at once, the others when the main program decides. Added and
    // failed at once is a failure; added with a retry pending is added.
    QVERIFY(frames.removeOne(bfResult("n", "create_downloads", "", "invalid_parameter")));
    // For the shared id "s" a file that already exists counts as done, "1", and the user's refusal
    // as "0". Both come without an error text, unlike the failures.
    QCOMPARE(frames, QList<QByteArray>({bfResult("s", "create_downloads", "1"), bfResult("s", "create_downloads", "0"),
                                        bfResult("f", "create_downloads", "", "disk full"),
                                        bfResult("d", "create_downloads", "", "Access denied"),
                                        bfResult("r", "create_downloads", "1")}));
    // One job from the first part and five from the second; the URL without a scheme never got as
    // far as the processor.
    QCOMPARE(m_processor->jobs.size(), 6);
    QVERIFY(host.finish());
}

void TestBhFrontend::startedByChromiumNamesBrowser2()
{
    QVERIFY(startServer());
    // The last argument holds back the start, so that the program can be exchanged for the
    // launcher first.
    HostProcess host({}, {}, m_runtime->path(), false);
    const QString launcher = host.home.filePath("bin/chromium");
    // The copy's file name is what matters: the launcher runs the host given as its argument, and
    // the host then has a parent called "chromium".
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/parentbrowserlauncher", launcher));
    host.process.setProgram(launcher);
    host.process.setArguments({host.home.filePath("bin/browserhost")});
    host.process.start();
    QVERIFY(host.started());
    host.send(bhBinaryFrame(bfCreate("c", "http://h/added")));
    QCOMPARE(readFrame(host), bfResult("c", "create_downloads", "1"));
    QCOMPARE(m_processor->jobs.value(0).request.sourceWebBrowser, 2);
    // The browser is noted on the request and again on the download itself.
    QCOMPARE(m_processor->jobs.value(0).request.downloads.value(0)->webBrowser, 2);
    QVERIFY(host.finish());
}

void TestBhFrontend::startsVltOnceAndSendsTheQueuedJob()
{
    HostProcess host({}, {}, m_runtime->path(), false);
    // Records its start: its streams and whether it leads its own group.
    const QString record = host.home.filePath("vlt-runs.txt");
    QFile script(host.home.filePath("bin/vlt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Writes one line per start: the targets of the three standard streams, then process group and
    // session. It appends, so a second start would show as a second line.
    script.write(QString("#!/bin/sh\n"
                         "echo \"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2) "
                         "$(ps -o pgid= -p $$ | tr -d ' ') $(ps -o sid= -p $$ | tr -d ' ')\" >> '%1'\n")
                     .arg(record)
                     .toUtf8());
    // Closing writes out the buffered script and ends the write access before anyone runs it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    host.process.start();
    QVERIFY(host.started());
    host.send(bhBinaryFrame(bfCreate("q", "http://h/added")));
    QVERIFY(bfWaitFor([&] { return QFile::exists(record); }));
    // The shell creates the file before the line is in it, and a second start would come a little
    // later. The pause leaves time for both.
    QTest::qWait(300);
    const QStringList runs = QString::fromUtf8(bfFileBytes(record)).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(runs.size(), 1);
    const QStringList fields = runs[0].split(' ');
    QCOMPARE(fields.mid(0, 3), QStringList({"/dev/null", "/dev/null", "/dev/null"}));
    // Neither the host's process group nor its session: whoever ends the
    // browser's group does not end vlt.
    const QStringList hostStat =
        QString::fromLatin1(bfFileBytes(QString("/proc/%1/stat").arg(host.process.processId()))).split(' ');
    // Split at spaces, the fourth and fifth fields, counted from zero, are process group and
    // session. This holds as long as the program's name contains no space.
    QVERIFY(hostStat.size() > 6);
    QVERIFY(fields[3] != hostStat[4]);
    QVERIFY(fields[4] != hostStat[5]);
    // The main program comes up: the queued job arrives and is answered.
    QVERIFY(startServer());
    QCOMPARE(readFrame(host), bfResult("q", "create_downloads", "1"));
    // Waiting for the connection must not have sent the job twice.
    QCOMPARE(m_processor->jobs.size(), 1);
    QVERIFY(host.finish());
}

void TestBhFrontend::settingsFromTheDatabaseWhileDisconnected()
{
    HostProcess host({}, {}, m_runtime->path(), false);
    {
        // The inner scope closes this database before the host opens it.
        const auto db = bfDatabase(host);
        db->settingsManager()->setValues({{"WbInterceptDownloads", "0"},
                                          {"WbDontInterceptTooSmallDownloads", "1"},
                                          {"WbDownloadsTooSmallSizeValue", "4096"},
                                          {"WbDownloadsUnwantedHostsList", "ads.example"}},
                                         "test");
    }
    host.process.start();
    QVERIFY(host.started());
    host.send(bhBinaryFrame(R"({"id":"1","type":"query_settings"})"));
    // No server runs in this test, so the answer can only come from the host's own view of the
    // database.
    const QJsonObject answer = bfJson(readFrame(host));
    const QJsonObject monitor = answer["settings"].toObject()["browser"].toObject()["monitor"].toObject();
    QCOMPARE(answer["id"].toString(), "1");
    QCOMPARE(monitor["enable"].toString(), "0");
    QCOMPARE(monitor["skipSmallerThan"].toString(), "4096");
    QCOMPARE(monitor["skipServers"].toString(), "ads.example");
    // The query got its one answer and no push in addition.
    QCOMPARE(host.process.readAllStandardOutput(), QByteArray());

    // A post with JSON booleans is refused whole: the database stays as it is.
    const QByteArray before = bfFileBytes(bfDataDir(host) + "/db.sqlite");
    host.send(bhBinaryFrame(R"({"id":"b","type":"post_settings","post_settings":{"browser":{"monitor":{"enable":true}}}})"));
    QCOMPARE(bfJson(readFrame(host))["error"].toString(), "invalid arguments");
    QCOMPARE(bfFileBytes(bfDataDir(host) + "/db.sqlite"), before);

    // Here the flags and numbers are strings, the form the host accepts. The post turns
    // interception back on, switches the size and server filters off, and brings a list of
    // extensions to catch.
    host.send(bhBinaryFrame(R"({"id":"p","type":"post_settings","post_settings":{"browser":{"menu":{"dllink":"1",)"
                            R"("dlall":"1","dlselected":"1","dlvideo":"1","dlpage":"0","dlYtChannel":"1"},)"
                            R"("monitor":{"video":{"enable":"0","enableSnifferDll":"0","showButton":"1"},)"
                            R"("enable":"1","allowDownload":"1","skipSmallerThan":"0","skipExtensions":"",)"
                            R"("catchExtensions":"zip","skipServersEnabled":"0","skipServers":"",)"
                            R"("skipIfKeyPressed":"0"}},"locale":""}})"));
    QCOMPARE(readFrame(host), bfResult("p", "post_settings", ""));
    host.send(bhBinaryFrame(R"({"id":"x","type":"browser_proxy","browser_proxy":{"type":"http"}})"));
    QCOMPARE(readFrame(host), bfResult("x", "browser_proxy", "", "failure"));
    QVERIFY(host.finish());

    // Opened once the host has ended, so what is read is what it left on disk.
    const auto db = bfDatabase(host);
    const auto stored = db->settingsManager();
    QCOMPARE(stored->value("WbInterceptDownloads"), "1");
    // Switched off, the stored size and list stay.
    QCOMPARE(stored->value("WbDontInterceptTooSmallDownloads"), "0");
    QCOMPARE(stored->value("WbDownloadsTooSmallSizeValue"), "4096");
    QCOMPARE(stored->value("WbDownloadsUnwantedHostsList"), "ads.example");
    // This switch has no field of its own in the post: a list that is not empty, here "zip", turns
    // it on.
    QCOMPARE(stored->value("WbInterceptDownloadsWithExtensions"), "1");
    QCOMPARE(stored->value("WbDownloadsExtensionsList"), "zip");
}

void TestBhFrontend::portableHostReadsItsOwnData()
{
    // A portable copy: its portabledata folder holds the database, not the user's data folder.
    HostProcess host({}, {}, m_runtime->path(), false);
    // The helper is a temporary, so this database is closed again at the end of the statement. It
    // holds a different value, which would give away a host that reads the wrong folder.
    bfDatabase(host)->settingsManager()->setValues({{"WbDownloadsUnwantedHostsList", "installed.example"}}, "test");
    const QString portable = host.home.filePath("bin/portabledata");
    QVERIFY(QDir().mkpath(portable));
    {
        // Opened with a mapper in portable mode, unlike the database of the installed program
        // above.
        AppDataAccessHelper data(QDir(portable), QSharedPointer<PortablePathsMapper>::create(true));
        data.settingsManager()->setValues({{"WbDownloadsUnwantedHostsList", "portable.example"}}, "test");
    }
    host.process.start();
    QVERIFY(host.started());
    host.send(bhBinaryFrame(R"({"id":"1","type":"query_settings"})"));
    const QJsonObject answer = bfJson(readFrame(host));
    QCOMPARE(answer["settings"].toObject()["browser"].toObject()["monitor"].toObject()["skipServers"].toString(),
             "portable.example");
    QVERIFY(host.finish());
}

void TestBhFrontend::settingsOverTheConnection()
{
    QVERIFY(startServer());
    m_server->settings->setValues({{"WbInterceptDownloads", "1"}}, "test");
    HostProcess host({}, {}, m_runtime->path());
    QVERIFY(host.started());
    // Two queries as the host starts, whether or not it has reached the
    // server yet: answered in order.
    host.send(bhBinaryFrame(R"({"id":"1","type":"query_settings"})")
              + bhBinaryFrame(R"({"id":"2","type":"query_settings"})"));
    QCOMPARE(bfJson(readFrame(host))["id"].toString(), "1");
    QCOMPARE(bfJson(readFrame(host))["id"].toString(), "2");
    // Once a job has been answered, the mirror holds the server's settings:
    // they were sent ahead of the outcome on the same connection, and a
    // push tells the extension where they differ from what it was told.
    host.send(bhBinaryFrame(bfCreate("c", "http://h/added")));
    QByteArray frame = readFrame(host);
    // An empty id marks a push, which may or may not come before the outcome, depending on what
    // the early queries were answered with. A timeout also ends up here and fails on the type.
    if (bfJson(frame)["id"].toString().isEmpty()) {
        QCOMPARE(bfJson(frame)["type"].toString(), "query_settings");
        frame = readFrame(host);
    }
    QCOMPARE(frame, bfResult("c", "create_downloads", "1"));
    // One push at most: nothing may follow the outcome.
    QCOMPARE(readFrame(host, 300), QByteArray("(no frame)"));
    host.send(bhBinaryFrame(R"({"id":"3","type":"query_settings"})"));
    const QJsonObject third = bfJson(readFrame(host));
    QCOMPARE(third["id"].toString(), "3");
    QCOMPARE(third["settings"].toObject()["browser"].toObject()["monitor"].toObject()["enable"].toString(), "1");

    m_server->settings->setValues({{"WbInterceptDownloads", "0"}}, "user");
    // Nobody asked for this frame. The host sends it because the main program's value went from
    // "1" to "0".
    const QJsonObject push = bfJson(readFrame(host));
    QCOMPARE(push["id"].toString(), "");
    QCOMPARE(push["type"].toString(), "query_settings");
    QCOMPARE(push["settings"].toObject()["browser"].toObject()["monitor"].toObject()["enable"].toString(), "0");

    // A posted change reaches the main program and is not echoed. The early
    // queries may have read the database; the post leaves it as it is.
    const QByteArray database = bfFileBytes(bfDataDir(host) + "/db.sqlite");
    host.send(bhBinaryFrame(R"({"id":"p","type":"post_settings","post_settings":{"browser":{"menu":{"dllink":"1",)"
                            R"("dlall":"1","dlselected":"1","dlvideo":"1","dlpage":"0","dlYtChannel":"1"},)"
                            R"("monitor":{"video":{"enable":"0","enableSnifferDll":"0","showButton":"1"},)"
                            R"("enable":"1","allowDownload":"1","skipSmallerThan":"0","skipExtensions":"",)"
                            R"("catchExtensions":"","skipServersEnabled":"0","skipServers":"",)"
                            R"("skipIfKeyPressed":"0"}},"locale":""}})"));
    QCOMPARE(readFrame(host), bfResult("p", "post_settings", ""));
    // The host's answer does not prove that the server has the value yet, so the test waits while
    // the server processes its events.
    QVERIFY(bfWaitFor([&] { return m_server->settings->value("WbInterceptDownloads") == "1"; }));
    // Half a second of silence shows that the extension does not get its own change back as a
    // push.
    QCOMPARE(readFrame(host, 500), QByteArray("(no frame)"));
    // Nothing was written into a database while connected.
    QCOMPARE(bfFileBytes(bfDataDir(host) + "/db.sqlite"), database);
    QVERIFY(host.finish());
}

void TestBhFrontend::cookiesQueriesCrossTheHost()
{
    QVERIFY(startServer());
    HostProcess host({}, {}, m_runtime->path());
    QVERIFY(host.started());
    const auto provider = m_server->server->cookiesProvider();
    QVERIFY(provider);
    // Created before the first query, so no answer is missed. Argument 0 is the URL, 1 the cookies
    // and 3 the error.
    QSignalSpy answers(provider.data(), &AbstractNetworkCookiesProvider::cookiesForUrl);
    // Wait for the connection: an extension request is acknowledged at once.
    host.send(bhBinaryFrame(R"({"id":"e1","type":"vlt_json_task","isRequest":true,"json":"{}"})"));
    QCOMPARE(readFrame(host), bfResult("e1", "vlt_json_task", ""));
    // The acknowledgement comes whether or not the host is connected, so this pause gives the
    // connection time to come up.
    QTest::qWait(300);

    // Before a handshake at level 2: answered by the host, nothing on stdout.
    provider->queryForUrl(QUrl("http://a.example/page"));
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers[0][3].value<AbstractError>().isError(), true);
    QCOMPARE(answers[0][3].value<AbstractError>().description, "not_implemented");
    QCOMPARE(readFrame(host, 300), QByteArray("(no frame)"));

    // From this handshake on, the host passes cookie queries to the extension instead of answering
    // them itself.
    host.send(bhBinaryFrame(R"({"id":"h","type":"handshake","handshake":{"api_version":"2"}})"));
    QCOMPARE(bfJson(readFrame(host))["type"].toString(), "handshake");
    provider->queryForUrl(QUrl("http://b.example/page"));
    const QJsonObject relayed = bfJson(readFrame(host));
    QCOMPARE(relayed["type"].toString(), "vlt_json_task");
    // The default of true makes a missing field fail here as well.
    QCOMPARE(relayed["isResponse"].toBool(true), false);
    QCOMPARE(bfJson(relayed["json"].toString().toUtf8())["type"].toString(), "query_cookies");
    // The host chose this id. The reply has to carry it back, as it links the answer to the
    // waiting query.
    const QByteArray hostId = relayed["id"].toString().toUtf8();
    QVERIFY(!hostId.isEmpty());
    const QByteArray cookies =
        R"({"type":"query_cookies","error":"","cookies":[{"name":"sid","value":"42","domain":"b.example","path":"/"}]})";
    // The inner message travels as a string, so it is JSON within JSON and gets escaped when the
    // reply is written.
    QJsonObject reply{{"id", QString(hostId)}, {"type", "vlt_json_task"}, {"isRequest", false},
                      {"json", QString(cookies)}};
    host.send(bhBinaryFrame(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    // wait() reports only signals that arrive after it is called, so an answer that is already
    // there is checked for first.
    QVERIFY(answers.size() > 1 || answers.wait(10000));
    QCOMPARE(answers[1][0].toUrl().host(), "b.example");
    const auto got = answers[1][1].value<QList<QNetworkCookie>>();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].value(), "42");
    // A response the host cannot map is dropped; the host keeps running.
    host.send(bhBinaryFrame(R"({"id":"99999999999999999999","type":"vlt_json_task","isRequest":false,"json":"{}"})"));
    QVERIFY(host.finish());
}

void TestBhFrontend::badInputIsAnsweredClearly()
{
    QVERIFY(startServer());
    HostProcess host({}, {}, m_runtime->path());
    QVERIFY(host.started());
    // Filters on: anything below 1000 bytes is left to the browser.
    m_server->settings->setValues({{"WbInterceptDownloads", "1"}, {"WbDontInterceptTooSmallDownloads", "1"},
                                   {"WbDownloadsTooSmallSizeValue", "1000"}},
                                  "test");
    // The new settings travel ahead of this job's outcome, so once "warm" is answered the host
    // knows the filters that the next tasks are measured against.
    host.send(bhBinaryFrame(bfCreate("warm", "http://h/added")));
    QCOMPARE(readFrame(host), bfResult("warm", "create_downloads", "1"));
    // 15 characters plus 900 * 1024 = 921600 make a URL of 921615 characters, close to a mebibyte
    // in one frame.
    const QByteArray longUrl = "http://h/added?" + QByteArray(900 * 1024, 'q');
    // The replacements put "catchedDownloads" next to the downloads list. Both tasks changed this
    // way face the size filter: 10 is below 1000 and is refused, while -1 stands for an unknown
    // size and passes.
    host.send(bhBinaryFrame(bfCreate("long", longUrl))
              + bhBinaryFrame(bfCreate("unknown", "http://h/added", R"(,"fileSize":"-1")").replace(
                  "]}}", R"(],"catchedDownloads":"1"}})"))
              + bhBinaryFrame(bfCreate("small", "http://h/added", R"(,"fileSize":"10")").replace(
                  "]}}", R"(],"catchedDownloads":"1"}})"))
              + bhBinaryFrame(bfCreate("x", "http://h/added", R"(,"fileSize":"x")"))
              + bhBinaryFrame(bfCreate("nul", "http://h/added", R"(,"suggestedName":"a\u0000b.exe")"))
              + bhBinaryFrame(bfCreate("semi", "http://h/added", R"(,"httpCookies":";","suggestedName":"")"))
              + bhBinaryFrame(R"({"id":"mixed","type":"create_downloads","create_downloads":{"downloads":)"
                              R"([{"url":"no-scheme"},{"url":"http://h/added"}]}})"));
    QList<QByteArray> frames;
    for (int i = 0; i < 7; ++i)
        frames << readFrame(host);
    // Refused by the host itself, so its place among the answers is not fixed. It is taken out
    // before the order of the others is compared.
    QVERIFY(frames.removeOne(bfResult("small", "create_downloads", "", "ignoredDueSettings")));
    // A size that is no number counts as unknown.
    QCOMPARE(frames, QList<QByteArray>({bfResult("long", "create_downloads", "1"),
                                        bfResult("unknown", "create_downloads", "1"),
                                        bfResult("x", "create_downloads", "1"),
                                        bfResult("nul", "create_downloads", "1"),
                                        bfResult("semi", "create_downloads", "1"),
                                        bfResult("mixed", "create_downloads", "1")}));
    // "warm" and six more; "small" never left the host. The indexes below follow the order of
    // sending: 1 is "long", 4 "nul", 5 "semi" and 6 "mixed".
    QCOMPARE(m_processor->jobs.size(), 7);
    // Equal lengths show that the long URL arrived without being cut.
    QCOMPARE(m_processor->jobs[1].request.downloads[0]->source.url.toString().size(), longUrl.size());
    // A NUL stays in the wish for a name; the final builder sanitises it.
    QVERIFY(m_processor->jobs[4].request.downloads[0]->rarelySet->preferredFileTitle.contains(QChar(0)));
    // A header of nothing but a separator gives no cookie, not one with an empty name.
    QVERIFY(m_processor->jobs[5].request.downloads[0]->source.rarelySet->cookies.isEmpty());
    // A URL without a scheme is skipped; the task's other download goes on.
    QCOMPARE(m_processor->jobs[6].request.downloads.size(), 1);
    QCOMPARE(m_processor->jobs[6].request.downloads[0]->source.url, QUrl("http://h/added"));
    QVERIFY(host.finish());
}

void TestBhFrontend::snifferDownloadsAnswerNoTask()
{
    QVERIFY(startServer());
    HostProcess host({}, {}, m_runtime->path());
    QVERIFY(host.started());
    // The fields are inserted as they are, so the caller supplies finished JSON members without
    // the outer braces.
    const auto notify = [](const QByteArray& id, const QByteArray& fields) {
        return bhBinaryFrame(R"({"id":")" + id + R"(","type":"network_request_notification",)"
                             R"("network_request_notification":{)" + fields + "}}");
    };
    QByteArray input;
    // Each video is announced and then gets its response headers, tied together by the same URL.
    // The content type video/mp4 is what the response tells about it.
    for (const QByteArray n : {"1", "2"}) {
        input += notify("n" + n, R"("type":"new","url":"http://cdn/v)" + n + R"(.mp4","srcTabUrl":"http://site/watch")");
        input += notify("r" + n, R"("type":"response","url":"http://cdn/v)" + n + R"(.mp4","requestId":")" + n
                                     + R"(","requestHeaders":"GET /v HTTP/1.1\r\n\r\n",)"
                                     R"("responseHeaders":"HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n\r\n")");
    }
    // The sniffer's request and a create_downloads task share the id "t":
    // only the task is answered with the main program's decision.
    input += bhBinaryFrame(R"({"id":"t","type":"video_sniffer","video_sniffer":{"name":"CreateVideoDownloadFromUrl",)"
                           R"("webPageUrl":"http://site/watch"}})");
    input += bhBinaryFrame(bfCreate("t", "http://h/declined"));
    // All six frames go out in one write, and the reads below expect the answers in the same
    // order.
    host.send(input);
    // Two videos with two notifications each, all acknowledged before the sniffer's answer.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(bfJson(readFrame(host))["type"].toString(), "network_request_notification");
    const QJsonObject sniffer = bfJson(readFrame(host));
    QCOMPARE(sniffer["type"].toString(), "video_sniffer");
    QCOMPARE(sniffer["error"].toString(), "");
    QCOMPARE(readFrame(host), bfResult("t", "create_downloads", "0"));
    // The processor also reports an outcome for the sniffer's job. A further frame with the id "t"
    // would mean that this outcome had been passed on as well.
    QCOMPARE(readFrame(host, 300), QByteArray("(no frame)"));
    // The sniffer's request became a single job with both videos in it, in the order they were
    // seen; the second job is the task.
    QCOMPARE(m_processor->jobs.size(), 2);
    const auto& media = m_processor->jobs[0].request.downloads;
    QCOMPARE(media.size(), 2);
    QCOMPARE(media[0]->source.url, QUrl("http://cdn/v1.mp4"));
    QCOMPARE(media[1]->source.url, QUrl("http://cdn/v2.mp4"));
    QVERIFY(host.finish());
}

void TestBhFrontend::damagedDatabaseStillAnswers()
{
    HostProcess host({}, {}, m_runtime->path(), false);
    QDir().mkpath(bfDataDir(host));
    QFile db(bfDataDir(host) + "/db.sqlite");
    QVERIFY(db.open(QIODevice::WriteOnly));
    // A SQLite file begins with a fixed header text, so a page filled with one repeated byte is
    // not accepted as a database.
    db.write(QByteArray(4096, '\x5a'));
    db.close();
    host.process.start();
    QVERIFY(host.started());
    host.send(bhBinaryFrame(R"({"id":"1","type":"query_settings"})"));
    const QJsonObject answer = bfJson(readFrame(host));
    QCOMPARE(answer["id"].toString(), "1");
    // The values are left open: what counts is that the query gets a settings object and not
    // silence.
    QVERIFY(answer["settings"].isObject());
    QVERIFY(host.finish());
}

QTEST_GUILESS_MAIN(TestBhFrontend)
#include "tst_bhfrontend.moc"
