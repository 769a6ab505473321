#include <QtTest>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "e2edesktop.h"
#include "e2eftpserver.h"
#include "e2elibrary.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2euser.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "lxipcuiexportimportclient.h"
#include "qtlocalsocket.h"
#include "remoteuiexportimport.h"

#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <memory>

namespace {

const QString LinkUser = QStringLiteral("vltuser");
const QString LinkSecret = QStringLiteral("Xq7-unique-secret");

// Every file below `folder` that holds one of `needles`, as `grep -ra` finds them.
QStringList filesHolding(const QString& folder, const QList<QByteArray>& needles)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& needle : needles)
            if (bytes.contains(needle))
                found.append(file.fileName());
    }
    return found;
}

QByteArray linkPasswordsFileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// The engine in vlt, reached over its local socket as another program of the user does.
QSharedPointer<AppRemoteBackendClientModule> linkPasswordsEngineClient()
{
    return QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
        false, QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
}

} // namespace

// A link with a login in it: the user name stays in the stored and shown link, the
// password rests nowhere in the clear (database, backups, journal, logs, exported
// lists, the engine's copies for other programs), and the file still lands.
class TestE2eLinkPasswords : public QObject
{
    Q_OBJECT
private slots:
    void aLinksPasswordRestsNowhereAndTheFileLands_data();
    void aLinksPasswordRestsNowhereAndTheFileLands();
    void anEarlierVersionsRowLosesItsPasswordAtTheStart();
};

void TestE2eLinkPasswords::aLinksPasswordRestsNowhereAndTheFileLands_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("http Basic") << "http";
}

void TestE2eLinkPasswords::aLinksPasswordRestsNowhereAndTheFileLands()
{
    QFETCH(QString, scheme);
    const bool ftp = scheme == QLatin1String("ftp");
    E2E_REQUIRE(ftp ? E2eFtpServer::missing() : E2eNginx::missing());
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    const QByteArray payload = e2ePayload(3 << 20, 41);
    QVERIFY(QDir().mkpath(root.filePath("locked")));
    QFile served(root.filePath("locked/secret.bin"));
    QVERIFY(served.open(QIODevice::WriteOnly) && served.write(payload) == payload.size());
    served.close();
    E2eFtpServer ftpServer(root.path());
    E2eNginx nginx(root.path());
    QByteArray url;
    if (ftp) {
        ftpServer.addUser(LinkUser, LinkSecret);
        QVERIFY2(ftpServer.start(), qPrintable(ftpServer.errorString()));
        url = ftpServer.url("/locked/secret.bin", LinkUser, LinkSecret);
    } else {
        nginx.addBasicAuth("/locked/", LinkUser.toLatin1(), LinkSecret.toLatin1());
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        url = nginx.url("/locked/secret.bin").replace("http://", ("http://" + LinkUser + ':' + LinkSecret + '@').toLatin1());
    }
    const QString shown = QString::fromLatin1(url).remove(QLatin1Char(':') + LinkSecret);

    E2eUser user(desktop);
    // Other programs of the user reach the engine; the database is copied soon after it changes.
    QVERIFY(user.storeIniValue(QStringLiteral("localSocketsServer"), QStringLiteral("true")));
    QVERIFY(user.storeIniValue(QStringLiteral("databaseBackupMinInterval"), QStringLiteral("1")));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), QString::fromLatin1(url)}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloads().value(0).completed(), qPrintable(user.logTail()), 120000);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/secret.bin"), payload));
    QCOMPARE(user.downloads().value(0).url, shown);

    // The engine's copies for another program, and its three exports.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path(QStringLiteral("run"))));
    auto client = linkPasswordsEngineClient();
    client->initialize(true);
    QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 15000);
    const auto& p = *client->processor;
    QTRY_VERIFY_WITH_TIMEOUT(!p.downloadsInfos->ids().isEmpty(), 15000);
    QCOMPARE(p.downloadsInfos->info(p.downloadsInfos->ids().first()).source.url.toString(), shown);
    QTRY_VERIFY_WITH_TIMEOUT(p.exportImportClient->isConnected(), 15000);
    RemoteUiExportImport& exports = *p.exportImportClient->manager();
    QSignalSpy exported(&exports, &AbstractUiExportImport::exportFinished_nonQml);
    const QString lists = user.path(QStringLiteral("exports"));
    QVERIFY(QDir().mkpath(lists));
    exports.exportDownloadsAsListOfUrls({}, false, lists + QStringLiteral("/urls.txt"));
    exports.exportDownloadsToCsv({}, AbstractDownloadsUi::ExportAll, false, lists + QStringLiteral("/list.csv"));
    exports.exportDownloads({}, false, lists + QStringLiteral("/list.vltdownloads"));
    QTRY_COMPARE_WITH_TIMEOUT(exported.size(), 3, 15000);
    for (const QList<QVariant>& finished : std::as_const(exported))
        QCOMPARE(finished.at(1).value<AbstractError>().code, 0);
    for (const char* list : {"/urls.txt", "/list.csv", "/list.vltdownloads"})
        QVERIFY2(linkPasswordsFileText(lists + QLatin1String(list)).contains(shown.toUtf8()), list);

    // The copy of the database made after the download holds its row too.
    const QString backups = user.dataDir() + QStringLiteral("/backup");
    QTRY_VERIFY2_WITH_TIMEOUT(!filesHolding(backups, {shown.toUtf8()}).isEmpty(), qPrintable(user.logTail()), 60000);
    client->initialize(false);
    QVERIFY(e2eTerminate(*vlt));

    // Neither the password nor the Basic header made of it, anywhere but in the downloaded file's folder.
    const QByteArray basic = (LinkUser + QLatin1Char(':') + LinkSecret).toUtf8().toBase64();
    QVERIFY2(filesHolding(user.dataDir(), {shown.toUtf8()}).size() >= 2, "the database and a backup hold the link");
    // The log names the link (its redaction keeps the login out).
    QVERIFY(!user.logLines().filter(QStringLiteral("/locked/secret.bin")).isEmpty());
    const QStringList leaks = filesHolding(user.path(QString()), {LinkSecret.toUtf8(), basic});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

// The database and a backup copy as an earlier version left them, the link's password in
// the row's URL: the first start of this one moves it out of both.
void TestE2eLinkPasswords::anEarlierVersionsRowLosesItsPasswordAtTheStart()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    QVERIFY(e2eStoreLibrary(user, 1));
    const QString stored = QStringLiteral("http://%1:%2@127.0.0.1:9/library/%3").arg(LinkUser, LinkSecret, e2eLibraryTitle(1));
    const QString db = user.dataDir() + QStringLiteral("/db.sqlite");
    {
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        file.setDatabaseName(db);
        QVERIFY(file.open());
        QSqlQuery update(file);
        QVERIFY(update.prepare(QStringLiteral("UPDATE downloads SET url = :url WHERE id = 1")));
        update.bindValue(QStringLiteral(":url"), stored);
        QVERIFY(update.exec());
        update = QSqlQuery();
        file.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    const QString copy = user.dataDir() + QStringLiteral("/backup/db/db.sqlite.older");
    QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
    QVERIFY(QFile::copy(db, copy));
    QCOMPARE(filesHolding(user.dataDir(), {LinkSecret.toUtf8()}).size(), 2);

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    QCOMPARE(user.downloads().value(0).url, QString(stored).remove(QLatin1Char(':') + LinkSecret));
    QVERIFY(e2eTerminate(*vlt));
    const QStringList leaks = filesHolding(user.path(QString()), {LinkSecret.toUtf8()});
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
    QVERIFY(!user.logLines().filter(QStringLiteral("moved the passwords of")).isEmpty());
}

QTEST_MAIN(TestE2eLinkPasswords)
#include "tst_e2elinkpasswords.moc"
