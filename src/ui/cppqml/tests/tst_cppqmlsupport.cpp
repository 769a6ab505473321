#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

#include "app/qt/qtrunningobjectwithresult.h"
#include "appabstracterrortostring.h"
#include "cppqmlappportableversioncreator.h"
#include "cppqmlappselftest.h"
#include "cppqmlappuserbugreporter.h"

#include "cppqmlappthirdpartylibsinfos.h"
#include "cppqmlknownantiviruses.h"
#include "appuipluginsmanager.h"
#include "cppqmlplugins.h"
#include "cppqmlpluginsmanager.h"
#include "fakeplugins.h"
#include "threadsignalspy.h"
#include "apppluginsmodel.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"

namespace {
// A plug-ins manager with one loaded plug-in in a thread of its own, as in
// the program. The thread ends when this goes, also after a failed check.
struct VideoGrabberInItsThread
{
    QThread thread;
    QSharedPointer<FakePluginsManager> fake = QSharedPointer<FakePluginsManager>::create();

    VideoGrabberInItsThread()
    {
        thread.start();
        FakePluginData data;
        data.uuid = "u-1";
        data.name = "Video grabber";
        data.icon = QUrl("file:///p/icon.png");
        fake->addPlugin(QSharedPointer<FakePluginManager>::create(data, AppAbstractPluginManager::Loaded, true));
        fake->moveToThread(&thread);
    }
    ~VideoGrabberInItsThread()
    {
        thread.quit();
        thread.wait();
    }
};

// A reporter or creator that runs as the test tells it, and records its calls.
class ScriptedJob : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    QStringList calls;
    QThread* callThread = nullptr;
    AbstractError result;
    bool finishAtOnce = true;

    void finish()
    {
        setError(result);
        setRunning(false);
    }

signals:
    void progress(int percents);

public slots:
    void send(QString title, QString description, QString name, QString email, bool sendLogs)
    {
        calls.append(QStringList{title, description, name, email, sendLogs ? "logs" : "no logs"}.join('|'));
        run();
    }
    void create(QString path)
    {
        calls.append(path);
        run();
        emit progress(50);
    }

private:
    void run()
    {
        callThread = QThread::currentThread();
        setError({});
        setRunning(true);
        if (finishAtOnce)
            finish();
    }
};

// Its result is read in its own thread once the run ended, and held there
// until `release` says so: where a reader of that end is inside its handler.
class HeldResultJob : public ScriptedJob
{
public:
    std::function<bool()> release;
    mutable std::atomic<bool> held{false};

    AbstractError error() const override
    {
        if (release && !isRunning() && QThread::currentThread() == thread()) {
            held = true;
            QDeadlineTimer deadline(10000);
            while (!release() && !deadline.hasExpired())
                QThread::msleep(1);
        }
        return ScriptedJob::error();
    }
};

QSharedPointer<QtAbstractErrorToString> converter()
{
    return QSharedPointer<QtAbstractErrorToString>(new AppAbstractErrorToString);
}
} // namespace

class TstCppQmlSupport : public QObject
{
    Q_OBJECT
private slots:
    void antivirusesByUid();
    void pluginsWithoutManagerAreNull();
    void pluginsManagerRelays();
    void pluginsManagerMadeAfterTheFirstResetStillTellsIt();
    void thirdPartyLibraries();
    void selfTestLogToClipboard();
    void bugReportStateFollowsTheReporterThread();
    void bugReportNeedsTitleAndDescription();
    void bugReportDialogGoesAsTheReporterTellsItsEnd();
    void portableCopyKeepsTheLastCreator();
};

void TstCppQmlSupport::antivirusesByUid()
{
    CppQmlKnownAntiviruses antiviruses(QSharedPointer<QtKnownAntivirusesManager>::create(false));
    const QStringList uids = antiviruses.uids();
    QVERIFY(uids.contains("ClamAV"));
    for (const QString& uid : uids)
        QVERIFY2(!antiviruses.antivirusDisplayName(uid).isEmpty(), qPrintable(uid));
    QCOMPARE(antiviruses.antivirusDisplayName("ClamAV"), QString("ClamAV"));
    QCOMPARE(antiviruses.antivirusDisplayName("no such scanner"), QString());

    CppQmlKnownAntiviruses none(nullptr);
    QVERIFY(none.uids().isEmpty());
    QCOMPARE(none.antivirusDisplayName("ClamAV"), QString());
}

void TstCppQmlSupport::pluginsWithoutManagerAreNull()
{
    // Outlives the page, whose settings write the file once more at its end.
    QTemporaryDir dir;
    CppQmlPlugins plugins;
    for (const char* name : {"model", "mgr", "depsInstaller", "updateMgr"})
        QVERIFY2(plugins.property(name).value<QObject*>() == nullptr, name);

    // The page's own settings live in the ini file; the file dialog starts in
    // the downloads folder until a package was picked.
    const auto ini = QSharedPointer<QSettings>::create(dir.filePath("settings.ini"), QSettings::IniFormat);
    plugins.setIniSettings(ini);
    QCOMPARE(plugins.distribsPath(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    QSignalSpy developer(&plugins, &CppQmlPlugins::showDeveloperUiChanged);
    plugins.setShowDeveloperUi(true);
    plugins.setShowDeveloperUi(true);
    plugins.setDistribsPath("/home/u/packages");
    plugins.setDevAllowedPathsIgnoreSign(true);
    QCOMPARE(developer.count(), 1);
    QCOMPARE(ini->value("showPluginsDeveloperUi").toBool(), true);
    QCOMPARE(ini->value("pluginsDistribsPath").toString(), QString("/home/u/packages"));
    QCOMPARE(ini->value("pluginsDevAllowedPathsIgnoreSign").toBool(), true);
    QVERIFY(plugins.addonsPageUrl().scheme() == "https");
}

void TstCppQmlSupport::pluginsManagerRelays()
{
    VideoGrabberInItsThread network;
    const auto& fake = network.fake;
    {
        CppQmlPlugins plugins(fake, nullptr, QSharedPointer<FakeDependencyManager>::create());
        auto* mgr = qobject_cast<CppQmlPluginsManager*>(plugins.mgr());
        QVERIFY(mgr);
        QVERIFY(qobject_cast<AppPluginsModel*>(plugins.model()));
        QVERIFY(plugins.depsInstaller());
        QSignalSpy reset(mgr, &CppQmlPluginsManager::wasReset);
        QVERIFY(reset.wait(10000));
        QCOMPARE(mgr->pluginName("u-1"), QString("Video grabber"));
        QCOMPARE(mgr->pluginIcon("u-1"), QUrl("file:///p/icon.png"));
        QCOMPARE(mgr->pluginName("nobody"), QString());
        QTRY_COMPARE(plugins.model()->property("empty").toBool(), false);

        mgr->installPlugin("/tmp/p.vlx");
        mgr->uninstallPlugin("u-1");
        mgr->acceptDangerousPermissions("/tmp/p.vlx", true);
        QTRY_COMPARE(fake->calls(), QStringList({"install /tmp/p.vlx 1 0", "uninstall u-1", "install /tmp/p.vlx 0 0"}));
        QVERIFY(fake->callsInOwnThread());

        QSignalSpy error(mgr, &CppQmlPluginsManager::installerError);
        QSignalSpy removed(mgr, &CppQmlPluginsManager::pluginRemoved);
        QMetaObject::invokeMethod(
            fake.data(),
            [&] {
                emit fake->installerError(false, "", "/plugins/u-1", "u-1", genericError(5, "x,1"), {});
                fake->setInstallState("u-1", AppAbstractPluginsManager::NotInstalled);
                emit fake->pluginRemoved("u-1");
            },
            Qt::BlockingQueuedConnection);
        QTRY_COMPARE(removed.count(), 1);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(1).toString(), QString("/plugins/u-1"));
        QCOMPARE(error.at(0).at(3).toString(), QString("Already exists"));
    }

    CppQmlPluginsManager none(nullptr);
    none.installPlugin("/tmp/p.vlx");
    QCOMPARE(none.pluginName("u-1"), QString());
}

// The first reset runs in the manager's thread as soon as it can: a relay
// made after it must still tell it, or the page never fills.
void TstCppQmlSupport::pluginsManagerMadeAfterTheFirstResetStillTellsIt()
{
    VideoGrabberInItsThread network;
    const auto& fake = network.fake;
    QSharedPointer<AppUiPluginsManager> ui(new AppUiPluginsManager(fake, QSharedPointer<FakeDependencyManager>::create()),
                                           [](AppUiPluginsManager* object) { object->deleteLater(); });
    QTRY_VERIFY_WITH_TIMEOUT(ui->wasFilled(), 10000);
    {
        CppQmlPluginsManager mgr(ui);
        QSignalSpy reset(&mgr, &CppQmlPluginsManager::wasReset);
        QVERIFY(reset.wait(10000));
        QCOMPARE(mgr.pluginName("u-1"), QString("Video grabber"));
    }
    ui.reset();
}

void TstCppQmlSupport::thirdPartyLibraries()
{
    // The program's list, read once: a later change of the source is not seen.
    int reads = 0;
    CppQmlAppThirdPartyLibsInfos infos([&reads] {
        ++reads;
        return QList<ThirdPartyLibInfo>{
            {"Qt", QString::fromLatin1(qVersion()), QUrl("https://www.qt.io/"), "LGPL v3", QUrl(), 0},
            {"OpenSSL", "3.0.11", QUrl("https://www.openssl.org/"), "OpenSSL license", QUrl(), 1},
            {"FFmpeg", "5.1", QUrl("https://ffmpeg.org/"), "LGPL v2", QUrl(), 2},
            {"libcurl", "7.88", QUrl("https://curl.se"), "curl license", QUrl("https://curl.se/docs/copyright.html"), 3}};
    });
    QCOMPARE(infos.size(), 4);
    QCOMPARE(infos.displayName(0), QString("Qt"));
    QCOMPARE(infos.displayVersion(0), QString::fromLatin1(qVersion()));
    QCOMPARE(infos.displayName(1), QString("OpenSSL"));
    QVERIFY(!infos.displayVersion(1).isEmpty());
    QCOMPARE(infos.displayName(3), QString("libcurl"));
    QCOMPARE(infos.licenseUrl(3), QUrl("https://curl.se/docs/copyright.html"));
    for (int index : {-1, 4, 100}) {
        QVERIFY(infos.displayName(index).isEmpty());
        QVERIFY(infos.url(index).isEmpty());
        QVERIFY(infos.licenseDisplayName(index).isEmpty());
    }
    QCOMPARE(reads, 1);
    QCOMPARE(CppQmlAppThirdPartyLibsInfos().size(), 0);
}

void TstCppQmlSupport::selfTestLogToClipboard()
{
    QStandardItemModel log;
    const QList<QPair<QString, int>> records{{"disk fine", 2}, {"slow proxy", 1}, {"no route", 0}, {"odd", 7}};
    for (const auto& [text, category] : records) {
        auto* item = new QStandardItem;
        item->setData(text, Qt::UserRole + 1);
        item->setData(category, Qt::UserRole + 2);
        log.appendRow(item);
    }
    QObject root;
    CppQmlAppSelfTest selfTest(&root, &log);
    QCOMPARE(selfTest.property("test").value<QObject*>(), &root);
    QCOMPARE(selfTest.property("log").value<QObject*>(), &log);
    selfTest.copyLogToClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("[I]disk fine\n[W]slow proxy\n[E]no route\nodd"));
}

void TstCppQmlSupport::bugReportStateFollowsTheReporterThread()
{
    QThread network;
    network.start();
    ScriptedJob* job = nullptr;
    {
        CppQmlAppUserBugReporter reporter([&job] { return job = new ScriptedJob; }, &network, converter());
        QVERIFY(job && job->thread() == &network);
        job->result = AbstractError(7, "GenericError", "test,1", "upload refused");
        // Emitted in the reporter's thread.
        ThreadSignalSpy sending(&reporter, &CppQmlAppUserBugReporter::sendingChanged);
        ThreadSignalSpy error(&reporter, &CppQmlAppUserBugReporter::errorChanged);
        reporter.send("Title", "Words", "Ann", "ann@example.org", true);
        QTRY_COMPARE(sending.count(), 2);
        QCOMPARE(job->callThread, &network);
        QCOMPARE(job->calls, QStringList{"Title|Words|Ann|ann@example.org|logs"});
        QVERIFY(!reporter.sending());
        QCOMPARE(error.count(), 1);
        QCOMPARE(reporter.error(), converter()->toString(job->result, false));

        reporter.clearError();
        QTRY_COMPARE(error.count(), 2);
        QVERIFY(reporter.error().isEmpty());
        reporter.clearError();
        QTRY_COMPARE(error.count(), 2);
    }
    network.quit();
    network.wait();
}

void TstCppQmlSupport::bugReportNeedsTitleAndDescription()
{
    ScriptedJob* job = nullptr;
    CppQmlAppUserBugReporter reporter([&job] { return job = new ScriptedJob; }, nullptr, converter());
    reporter.send("", "Words", "", "", false);
    reporter.send("Title", "", "", "", false);
    QCoreApplication::processEvents();
    QVERIFY(job->calls.isEmpty());

    CppQmlAppUserBugReporter none(nullptr, nullptr, converter());
    none.send("Title", "Words", "", "", false);
    QVERIFY(!none.sending());
}

// The dialog's object goes (with the window) while the reporter's thread is
// inside its handler of the report's end: the handler must not reach it after.
void TstCppQmlSupport::bugReportDialogGoesAsTheReporterTellsItsEnd()
{
    QThread network;
    network.start();
    std::atomic<bool> gone{false};
    HeldResultJob* job = nullptr;
    auto reporter = std::make_unique<CppQmlAppUserBugReporter>([&job] { return job = new HeldResultJob; }, &network,
                                                               converter());
    job->result = AbstractError(7, "GenericError", "test,1", "upload refused");
    job->release = [&] { return gone.load(); };
    ThreadSignalSpy error(reporter.get(), &CppQmlAppUserBugReporter::errorChanged);
    reporter->send("Title", "Words", "Ann", "ann@example.org", true);
    QVERIFY(QTest::qWaitFor([&] { return job->held.load(); }, 10000));
    reporter.reset();
    gone = true;
    network.quit();
    network.wait();
    // The handler went on after the object had gone: it told it nothing.
    QCoreApplication::processEvents();
    QCOMPARE(error.count(), 0);
}

void TstCppQmlSupport::portableCopyKeepsTheLastCreator()
{
    QList<QPointer<ScriptedJob>> jobs;
    bool finishAtOnce = false;
    CppQmlAppPortableVersionCreator creator(
        [&] {
            auto* job = new ScriptedJob;
            job->finishAtOnce = finishAtOnce;
            job->result = AbstractError(3, "GenericError", "test,2", "no space");
            jobs.append(job);
            return job;
        },
        nullptr, converter());
    QCOMPARE(creator.errorString(false), QString());
    QSignalSpy running(&creator, &CppQmlAppPortableVersionCreator::running);
    QSignalSpy progress(&creator, &CppQmlAppPortableVersionCreator::progress);

    creator.create("/media/stick/vlt");
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(running.count(), 1);
    QCOMPARE(progress.count(), 1);
    // A second call while the first runs is ignored.
    creator.create("/elsewhere");
    QCOMPARE(jobs.size(), 1);

    jobs[0]->finish();
    QCOMPARE(running.last().at(0).toBool(), false);
    QCOMPARE(creator.errorString(true), converter()->toString(jobs[0]->result, true));
    QCOMPARE(creator.errorString(false), converter()->toString(jobs[0]->result, false));

    finishAtOnce = true;
    creator.create("/elsewhere");
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[1]->calls, QStringList{"/elsewhere"});
    // The earlier creator goes once the events run.
    QTRY_VERIFY(jobs[0].isNull());
}

QTEST_MAIN(TstCppQmlSupport)
#include "tst_cppqmlsupport.moc"
