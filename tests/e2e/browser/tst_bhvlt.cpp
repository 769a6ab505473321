#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "appversion.h"
#include "bhtestframes.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <memory>

namespace {

constexpr int BvStartMs = 120000;
constexpr int BvDownloadMs = 120000;

// What Chromium's test extension sends: every task marked as a request.
QByteArray bvCreateDownload(const QByteArray& id, const QString& url, QJsonObject download = {})
{
    download.insert("url", url);
    return bhBinaryFrame(QJsonDocument(QJsonObject{{"id", QString::fromLatin1(id)},
                                                   {"type", "create_downloads"},
                                                   {"isRequest", true},
                                                   {"create_downloads",
                                                    QJsonObject{{"downloads", QJsonArray{download}}}}})
                             .toJson(QJsonDocument::Compact));
}

QJsonObject bvCreated(const QString& id)
{
    return {{"error", ""}, {"id", id}, {"isResponse", true}, {"result", "1"}, {"type", "create_downloads"}};
}

// browserhost as Chromium starts it from the manifest: the calling
// extension's origin as its argument, messages on standard input and output.
class BvHost
{
public:
    explicit BvHost(const E2eUser& user)
    {
        m_process.setProcessEnvironment(user.environment());
        m_process.setStandardErrorFile(user.path(QStringLiteral("browserhost.err")));
        m_process.start(E2eUser::program(QStringLiteral("browserhost")),
                        {QStringLiteral("chrome-extension://ciimekoieblapanbaadoegaochflphcp/")});
        m_process.waitForStarted(10000);
    }
    ~BvHost()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    void send(const QByteArray& frame) { m_process.write(frame); }

    // The next message, the event loop spinning meanwhile; an empty object
    // when none arrives in time.
    QJsonObject receive(int timeoutMs)
    {
        const auto whole = [&] {
            m_buffer += m_process.readAllStandardOutput();
            return m_buffer.size() >= 4 && m_buffer.size() >= 4 + qsizetype(frameLength());
        };
        if (!QTest::qWaitFor(whole, timeoutMs))
            return {};
        const QByteArray message = m_buffer.mid(4, frameLength());
        m_buffer.remove(0, 4 + message.size());
        return QJsonDocument::fromJson(message).object();
    }

    // Standard input closed, as a browser closes the port: true when it then ends by itself with 0.
    bool finish()
    {
        m_process.closeWriteChannel();
        return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 10000)
            && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    quint32 frameLength() const
    {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n |= quint32(quint8(m_buffer[i])) << (8 * i);
        return n;
    }

    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace

// The native-messaging exchange that a browser holds with the host, spoken
// directly on the host's standard input and output: with no vlt running the
// host starts the real one, which fetches from a loopback server.
class TestBhVlt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void hostStartsVltAndTheFileArrives();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
};

void TestBhVlt::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

void TestBhVlt::cleanup()
{
    // The vlt the host started is no child of the test.
    if (m_user)
        QVERIFY2(m_user->terminateVlts(), qPrintable(m_user->logTail()));
    m_user.reset();
}

void TestBhVlt::hostStartsVltAndTheFileArrives()
{
    m_user = std::make_unique<E2eUser>(*m_desktop);
    E2eUser& user = *m_user;
    QVERIFY(user.isValid());
    // vlt adds a browser's downloads without asking.
    QVERIFY(user.storeSettings({{QStringLiteral("SilentModeForNewDownloads"), QStringLiteral("1")}}));
    WwwTestServer www;
    // Apart, so that one file written as the other shows.
    const QByteArray payload = e2ePayload(200000, 4);
    const QByteArray payload2 = e2ePayload(200000, 5);
    www.serveFile("/f.bin", payload);
    www.serveFile("/g.bin", payload2);
    const QString first = QString::fromLatin1(www.url("/f.bin"));
    const QString second = QString::fromLatin1(www.url("/g.bin"));

    BvHost host(user);
    QVERIFY(host.isRunning());
    // The extension's handshake first, as it opens every port.
    host.send(bhBinaryFrame(R"({"id":"h","type":"handshake","isRequest":true,"handshake":{"api_version":"2"}})"));
    QCOMPARE(host.receive(10000), (QJsonObject{{"bt", true},
                                               {"error", ""},
                                               {"id", "h"},
                                               {"isResponse", true},
                                               {"result", ""},
                                               {"type", "handshake"},
                                               {"version", appVersionString()},
                                               {"yt", false}}));

    // No vlt runs: the host starts it, and the answer still arrives.
    host.send(bvCreateDownload("v", first));
    QCOMPARE(host.receive(BvStartMs), bvCreated("v"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(first).completed(), qPrintable(user.logTail()), BvDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/f.bin"), payload));

    // With vlt running, the next download goes straight to it.
    host.send(bvCreateDownload("w", second));
    QCOMPARE(host.receive(30000), bvCreated("w"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(second).completed(), qPrintable(user.logTail()), BvDownloadMs);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/g.bin"), payload2));

    // The page's cookies up to the first piece without "=", and a suggested
    // name whose folder part has a dot: named "report", no "d/report" extension.
    const QByteArray payload3 = e2ePayload(100000, 6);
    www.serveFile("/h.bin", payload3);
    const QString third = QString::fromLatin1(www.url("/h.bin"));
    host.send(bvCreateDownload("c", third,
                               {{"httpCookies", "sid=1; broken; lang=en"}, {"suggestedName", "dir.d/report"}}));
    QCOMPARE(host.receive(30000), bvCreated("c"));
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloadOf(third).completed(), qPrintable(user.logTail()), BvDownloadMs);
    QList<QByteArray> cookies;
    for (const WwwTestServer::Request& r : www.requests()) {
        if (r.path == "/h.bin" && r.method == "GET")
            cookies << r.headers.value("cookie");
    }
    QVERIFY(!cookies.isEmpty());
    for (const QByteArray& cookie : std::as_const(cookies))
        QCOMPARE(cookie, QByteArray("sid=1"));
    const QStringList landed = QDir(user.downloadsDir()).entryList({QStringLiteral("report*")}, QDir::Files);
    QCOMPARE(landed.size(), 1);
    // The extension rule of the whole name would make "report.d/report" of it.
    QVERIFY2(!landed.first().startsWith(QLatin1String("report.d")), qPrintable(landed.first()));
    QVERIFY2(!user.downloadOf(third).title.contains(QLatin1String("d/report")), qPrintable(user.downloadOf(third).title));
    QVERIFY(e2eFileHolds(user.downloadsDir() + QLatin1Char('/') + landed.first(), payload3));
    QVERIFY(!QFileInfo::exists(user.downloadsDir() + QStringLiteral("/dir.d")));
    QVERIFY(host.finish());
}

QTEST_GUILESS_MAIN(TestBhVlt)
#include "tst_bhvlt.moc"
