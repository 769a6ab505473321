#include "../updatemanager/fakeupdatehost.h"
#include "inet/qt/download/abstractdownloadfactory.h"
#include "modulesrig.h"
#include "networkcorefixture.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/db/update/qtsqlappupdatemanagerspersiststatesmanager.h"
#include "qt/network/qtnetworksslerrorsmanager.h"
#include "testcodesigning.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/downloaddataistreambyurlprovider.h"
#include "update/qt/moduleupdatemanager.h"
#include "update/qt/qtappmoduleupdatemanagercustomizer.h"
#include "update/qt/qtappmoduleupdatemanagerserializer.h"
#include "update/qt/qtmoduleupdateinfo.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller.h"
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller2.h"
#include "update/qt/qtupdate.h"
#include "updateservicefake.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>

namespace {

// The stages block their caller; they run on a worker while this thread
// (the downloads') keeps going.
bool onWorker(const std::function<bool()>& stage)
{
    std::atomic<bool> done{false};
    bool result = false;
    QThread* worker = QThread::create([&] {
        result = stage();
        done = true;
    });
    worker->start();
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 30000);
    // Needed even after the 30 seconds have passed: the thread uses done, result and stage by
    // reference, so this function cannot return before it ends. A stage that took too long still
    // counts as failed.
    worker->wait();
    delete worker;
    return ended && result;
}

// The script writes one argument per line, so the lines are the arguments as the installer saw
// them. A missing log gives a marker of its own, so a script that did not run differs from one
// that ran without arguments.
QStringList argsOfInstaller(const QString& log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {"<not run>"};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestModuleUpdateRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<AbstractError>();
        web = std::make_unique<EntryLoader>(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
        QVERIFY(web->provider);
        core = std::make_unique<NetworkCoreFixture>(dir.path());
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {web->provider};
        rig = std::make_unique<ModulesRig>(collection, core.get());
        QVERIFY(rig->initialize(true));
        factory = rig->modules.downloadFactory();

        // The user accepts the service's certificate once.
        QSignalSpy unknown(core->sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
        service.offer({}, {}, {});
        DownloadDataIstreamByUrlProvider probe(factory, [this] { return QUrl(service.checkUrl()); }, {"t"}, {});
        // The probe has to fail here: the failure is what makes the manager report the unknown
        // host, and that host, the first argument of the signal, is then added to the known ones.
        QVERIFY(!onWorker([&] { return probe.provide(); }));
        QCOMPARE(unknown.size(), 1);
        core->hosts->addHost(unknown.at(0).at(0).value<QtSslHost>());

        keys.makeCa("ca", "Test Root");
        keys.makeSigner("maker", "Veltrane Updates", "ca");
        QVERIFY(keys.writeTrustFile(dir.filePath("trust.pem"), {"ca"}));
        CodeSignatureSettings::setTrustFile(dir.filePath("trust.pem"));
        CodeSignatureSettings::setInstallerSignerNames({"Veltrane Updates"});

        // The installer writes its arguments beside the update folder.
        installerLog = dir.filePath("installer.args");
        // arg() fills only %1, the path of the log, and leaves printf's %s as it is. Quoting $@
        // keeps an argument with a space in one piece.
        const QByteArray script = QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit 0\n")
                                      .arg(installerLog)
                                      .toUtf8();
        // /NAME=a b is quoted in the parameter string, so it must reach the script as one
        // argument.
        service.offer("2.0.0.1", keys.sign(script, TestCodeSigning::versionRecord("2.0.0.1", "2.0.0.1"), "maker"),
                      "/S \"/NAME=a b\"");
        QVERIFY(QDir().mkpath(dir.filePath("updates")));
        module->moduleVersion = "1.5.0.0";
    }

    void cleanupTestCase()
    {
        // The factory came from the rig's modules and is let go before they are shut down. rig is
        // null when initTestCase() stopped early.
        factory.reset();
        if (rig)
            QVERIFY(rig->initialize(false));
    }

    // The runs depend on their order: the first fills the database and leaves the installer file,
    // and the later ones start from that state, with the file put back where it is needed.
    void checkDownloadVerifyInstallThenRestore()
    {
        auto db = QSharedPointer<SqlDatabaseManager>::create(dir.filePath("db.sqlite"), QStringLiteral("road"),
                                                             QSharedPointer<QRecursiveMutex>());
        QVERIFY(db->openDatabase());
        auto states = QSharedPointer<QtSqlAppUpdateManagersPersistStatesManager>::create(db);
        QString storedFile;
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            m.setInitiator(QtUpdate::InitiatorUser, 7);
            QVERIFY(onWorker([&] { return m.checkForUpdates(); }));
            QVERIFY(m.updatesAvailable());
            QCOMPARE(m.updateInfo()->version, std::string("2.0.0.1"));
            QVERIFY(onWorker([&] { return m.downloadUpdates(); }));
            // Downloading includes the check of the file, so the manager already stands at the
            // finished check stage before any install.
            QCOMPARE(m.stage(), int(QtUpdate::PostDownloadCheck));
            QCOMPARE(m.state(), int(QtUpdate::Finished));
            // true stores the state; the runs below pass false to load it.
            QVERIFY(m.persistState(true));
            QtAppUpdateManagerPersistState row;
            QVERIFY(states->state("Veltrane", row));
            QCOMPARE(row.stage, int(QtUpdate::PostDownloadCheck));
            storedFile = row.file;
            QVERIFY2(storedFile.startsWith(dir.filePath("updates") + "/"), qPrintable(storedFile));
            QVERIFY(onWorker([&] { return m.installUpdates(); }));
            // The first two come from the service's parameter string, split at the unquoted space;
            // the folder of the running program is added last.
            const QStringList expected{"/S", "/NAME=a b",
                                       "/DIR=" + QDir::toNativeSeparators(QCoreApplication::applicationDirPath())};
            QCOMPARE(argsOfInstaller(installerLog), expected);
        }
        QVERIFY2(QFile::exists(storedFile), "a complete download stays for the next run");
        // The counts are taken here as a base: after the restored install they must still be one
        // each, which proves that it asked the service for nothing.
        QCOMPARE(service.installerRequests().size(), 1);
        QCOMPARE(service.checks().size(), 1); // the probe stopped at the certificate
        QFile keptCopy(storedFile);
        QVERIFY(keptCopy.open(QIODevice::ReadOnly));
        const QByteArray installer = keptCopy.readAll();
        keptCopy.close();
        // The state in the database survives the end of a run, so writing the file back to the
        // same path is enough to make the update restorable again.
        const auto putBack = [&](const QByteArray& bytes) {
            QFile f(storedFile);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };

        // One byte of the stored installer changed: the check stops it, nothing
        // runs, and the file goes with the run.
        QFile::remove(installerLog);
        QByteArray changed = installer;
        changed[3] = char(changed[3] ^ 1);
        QVERIFY(putBack(changed));
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            // Restoring does not look at the signature, so the changed file is taken up; the check
            // inside installUpdates() refuses it.
            QVERIFY(m.persistState(false));
            QVERIFY(!onWorker([&] { return m.installUpdates(); }));
            QCOMPARE(m.stage(), int(QtUpdate::PostDownloadCheck));
            QCOMPARE(m.state(), int(QtUpdate::Failed));
            QCOMPARE(m.lastError(), std::string("Signature check failure."));
        }
        // The log of the first install was deleted above, so a missing log here proves that the
        // script did not start.
        QCOMPARE(argsOfInstaller(installerLog), QStringList{"<not run>"});
        QVERIFY2(!QFile::exists(storedFile), "a refused update is not offered again");
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            QVERIFY(!m.persistState(false));
        }

        // A run restores the update from the database and installs it from
        // its file without downloading; the file goes once the run ends.
        QVERIFY(putBack(installer));
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            QVERIFY(m.persistState(false));
            QCOMPARE(m.stage(), int(QtUpdate::PostDownloadCheck));
            QVERIFY(m.canInstallUpdates());
            QVERIFY(onWorker([&] { return m.installUpdates(); }));
            QCOMPARE(argsOfInstaller(installerLog).value(0), QString("/S"));
            QVERIFY(QFile::exists(storedFile));
        }
        QVERIFY(!QFile::exists(storedFile));
        QCOMPARE(service.installerRequests().size(), 1);
        QCOMPARE(service.checks().size(), 1);

        // A restored update left alone (the user cancelled it) goes with its run too.
        QVERIFY(putBack(installer));
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            QVERIFY(m.persistState(false));
            QVERIFY(m.reset());
        }
        QVERIFY(!QFile::exists(storedFile));
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            QVERIFY(!m.persistState(false));
        }

        // A link in the file's place is not restored.
        QVERIFY(QFile::link(dir.filePath("trust.pem"), storedFile));
        {
            ModuleUpdateManager m(customizer(), std::make_unique<QtAppModuleUpdateManagerSerializer>(states, module));
            // The link points to an existing file, so it is refused for being a link and not for
            // leading nowhere.
            QVERIFY(!m.persistState(false));
        }
        QVERIFY(QFile::remove(storedFile));
    }

    // Builds the installer for four settings without running it. An empty service name gives the
    // direct installer, the name svc the one that goes through the service. The service is
    // required only after an automatic check with a folder that is not writable; a user's check or
    // a writable folder makes it optional.
    void customizerChoosesTheInstaller()
    {
        QtModuleUpdateInfo info;
        info.installParameters = "/S \"/NAME=a b\"";
        info.downloadURL = "https://127.0.0.1:1/x";
        struct Case
        {
            const char* name;
            QString service;
            bool writable;
            update_initiator initiator;
            bool expectService;
            bool required;
        };
        for (const Case& c : QList<Case>{{"direct", QString(), false, QtUpdate::InitiatorAutomatic, false, false},
                                         {"service after a user's check", "svc", false, QtUpdate::InitiatorUser, true, false},
                                         {"service after an automatic check", "svc", false, QtUpdate::InitiatorAutomatic, true, true},
                                         {"writable folder", "svc", true, QtUpdate::InitiatorAutomatic, true, false}}) {
            QtAppModuleUpdateManagerCustomizer cz(factory, c.service, module, QString(), false, true, c.writable,
                                                  dir.filePath("updates"), false, true);
            // Tells the customizer who started the check; its result is not used, but installer()
            // depends on the initiator, so the call has to come first.
            cz.updateChecker(c.initiator, 1);
            auto retriever = cz.dataRetriever(&info);
            auto installer = cz.installer(&info, retriever.get());
            QVERIFY2(installer, c.name);
            auto* viaService = dynamic_cast<QtAppModuleUpdateDataAsExecutableInstaller2*>(installer.get());
            QCOMPARE(bool(viaService), c.expectService);
            if (viaService)
                QCOMPARE(viaService->serviceRequired(), c.required);
            else
                QCOMPARE(dynamic_cast<QtAppModuleUpdateDataAsExecutableInstaller*>(installer.get())->arguments(),
                         (QStringList{"/S", "/NAME=a b"}));
        }
        // An empty folder is the user's own cache folder, closed to others.
        QtAppModuleUpdateManagerCustomizer cz(factory, QString(), module, QString(), false, true, true, QString(),
                                              false, true);
        QCOMPARE(cz.downloadFolder(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        // The mask leaves only the bits for group and others, so an equal empty set means that
        // none of them is on.
        QCOMPARE(QFileInfo(cz.downloadFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup |
                                                                  QFile::WriteOther | QFile::WriteGroup),
                 QFile::Permissions());
    }

private:
    // Each manager takes a customizer of its own. The service name is empty, so installs start the
    // script directly.
    std::unique_ptr<QtAppModuleUpdateManagerCustomizer> customizer()
    {
        return std::make_unique<QtAppModuleUpdateManagerCustomizer>(factory, QString(), module, service.checkUrl(),
                                                                    false, true, true, dir.filePath("updates"), true,
                                                                    true);
    }

    // Members are destroyed from the bottom up, so the rig goes before the network core and the
    // plugin it was built on.
    QTemporaryDir dir;
    std::unique_ptr<EntryLoader> web;
    std::unique_ptr<NetworkCoreFixture> core;
    std::unique_ptr<ModulesRig> rig;
    QSharedPointer<AbstractDownloadFactory> factory;
    UpdateServiceFake service;
    TestCodeSigning keys;
    std::shared_ptr<RecordingModuleManager> module = std::make_shared<RecordingModuleManager>();
    QString installerLog;
};

QTEST_MAIN(TestModuleUpdateRoad)
#include "tst_moduleupdateroad.moc"
