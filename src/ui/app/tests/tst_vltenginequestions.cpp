// A running vlt's engine asks another program's user interface for the
// credentials of a download, over its local socket, and uses the answer.
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlocalsocket.h"
#include "vltprocessfixture.h"
#include "wwwtestserver.h"

class TestVltEngineQuestions : public QObject
{
    Q_OBJECT
private slots:
    void credentialsQuestionReachesAnotherProgram();
};

void TestVltEngineQuestions::credentialsQuestionReachesAnotherProgram()
{
    qRegisterMetaType<QtNetworkAuthScope>("QtNetworkAuthScope");
    VltUser user;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path(QStringLiteral("run"))));
    QVERIFY(QDir().mkpath(user.dataDir()));
    {
        QSettings ini(user.dataDir() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("localSocketsServer"), true);
    }
    WwwTestServer www;
    www.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        WwwTestServer::Response response;
        response.body = "{}";
        return response;
    });
    const QByteArray data(80000, 'v');
    www.route("/locked.bin", [data](const WwwTestServer::Request& request) {
        if (request.headers.value("authorization") == "Basic " + QByteArray("ann:pw-7").toBase64())
            return WwwTestServer::fileResponse(request, data, "\"v1\"");
        WwwTestServer::Response r;
        r.status = 401;
        r.headers = {{"WWW-Authenticate", "Basic realm=\"vault\""}};
        return r;
    });
    user.setEnv(QStringLiteral("VLT_SERVICES_BASE_URL"), QString::fromLatin1(www.url("/")));

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    // Connect field 0: vlt runs already, nothing is launched.
    auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true, false,
        QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
    client->initialize(true);
    QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
    QSignalSpy asked(client->networkAuthRequestor.data(), &QtTwoWayNetworkAuthRequestor::authRequested);

    int exitCode = -2;
    QByteArray err;
    QVERIFY(user.run({QStringLiteral("-s"), QString::fromLatin1(www.url("/locked.bin"))}, 40000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 20000);
    client->networkAuthRequestor->setAuth(asked[0][0].value<QtNetworkAuthScope>(), {"ann", "pw-7"}, false);

    const auto& mirror = client->processor->downloadsInfos;
    QTRY_VERIFY_WITH_TIMEOUT(mirror->ids().size() == 1 && mirror->info(mirror->ids().first()).isFinished(), 20000);
    QFile file(mirror->info(mirror->ids().first()).filePath(0, true));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);

    client->shutdownServer(true);
    client->initialize(false);
    QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!client->isInitializeRunning(), 10000);
    QVERIFY(!user.logLines().join('\n').contains("pw-7"));
}

QTEST_MAIN(TestVltEngineQuestions)
#include "tst_vltenginequestions.moc"
