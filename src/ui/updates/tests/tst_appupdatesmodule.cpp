/*
 * Runs an AppUpdatesModule through start, stop and restart against a temporary home folder, with a
 * shell script in the place of the migrator program. The script logs its starts beside itself, so
 * the tests count the module's calls by counting lines, while a recording sender keeps the
 * telemetry. Two tests check how the script's output decides replacedPreviousVersion and that the
 * look happens once per version, during the start or later on request. The last one checks which
 * trust file and signer names are in force after a start. Each test fills the sources first,
 * because the module takes them at construction, then starts and stops it through runModule().
 */
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/qt/qtapptelemetrysender.h"
#include "appfeatures.h"
#include "appimportermarker.h"
#include "appfeaturesmanager.h"
#include "appversion.h"
#include "qt/misc/shutdown/qtappmodulemanager.h"
#include "updates/appupdateschecksmanager.h"
#include "updates/appupdatesmanager.h"
#include "updates/appupdatesmodule.h"
#include "updates/appupdatesparcelmanager.h"
#include "update/qt/codesignatureverifier.h"
#include "updatestestcore.h"

namespace {

// What reached the telemetry sender.
class RecordingTelemetrySender : public QtAppTelemetrySender
{
public:
    bool isEnabled() const override { return true; }
    void send(qint64 id, bool isHealthReport, QString category, QString event, QString description) override
    {
        // One string per event lets a test compare everything sent with a plain list. The bool
        // prints as 1 or 0, so id 7 with a health report begins with "7 1 ".
        sent << QStringLiteral("%1 %2 %3/%4 '%5'").arg(id).arg(isHealthReport).arg(category, event, description);
    }
    void enable(bool) override {}
    void enableHealthReportsOnly(bool) override {}
    QStringList sent;
};

// A migrator in the program folder that logs each start and then runs `body`.
void writeMigrator(const QString& programDir, const QString& body)
{
    QFile script(programDir + "/migrator");
    // QVERIFY in a helper returns from the helper only: the test is marked as failed, but its
    // caller runs on.
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The log line is written before the body runs, so a body that hangs still counts as a start.
    // Appending gives one line per start, with the arguments joined by blanks.
    script.write(QString("#!/bin/sh\necho \"$@\" >> '%1/migrator.log'\n%2\n").arg(programDir, body).toUtf8());
    // Closing flushes the buffered text, so the script is complete on disk before the module can
    // start it.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Each start adds one newline, so the newline count is the number of starts. With no log to open,
// nothing has started and the answer is 0.
int migratorStarts(const QString& programDir)
{
    QFile log(programDir + "/migrator.log");
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count('\n');
}

// Starts the module for true and stops it for false. The signal count is read as soon as
// initialize() returns, without an event loop, so the whole step has to finish inside that call
// with exactly two signals.
bool runModule(AppUpdatesModule& module, bool init)
{
    QSignalSpy done(&module, &QtAbstractModule::initializeRunning);
    module.initialize(init);
    return done.count() == 2 && !module.isInitializeRunning() && !module.initFailed(init);
}

AppUpdatesModule::Sources updatesSources(const UpdatesCoreRun& run, const QString& programDir,
                                         const QSharedPointer<RecordingTelemetrySender>& telemetry)
{
    AppUpdatesModule::Sources sources;
    sources.core = run.helper;
    sources.moduleManager = QSharedPointer<QtAppModuleManager>::create("Veltrane", appVersionString());
    sources.stats = StatsToSendWithAutoUpdate::sourcesOf(*run.helper, nullptr, {}, nullptr);
    sources.telemetry = telemetry;
    // The counter starts at 7, which is the id at the front of the expected telemetry text.
    sources.nextTelemetryEventId = QSharedPointer<std::atomic<qint64>>::create(7);
    sources.programDir = programDir;
    // Keeps the hanging row short: its script would sleep for 60 seconds, while the test allows
    // the whole start 5.
    sources.migratorTimeoutMs = 300;
    return sources;
}

} // namespace

class TstAppUpdatesModule : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot first to fill the table, then runs the slot of the same name
    // once per row.
    void previousVersionCheck_data();
    void previousVersionCheck();
    void previousVersionCheckedLaterOnce();
    void trustOfTheUserOrTheInstallation_data();
    void trustOfTheUserOrTheInstallation();
};

void TstAppUpdatesModule::previousVersionCheck_data()
{
    QTest::addColumn<QString>("migrator"); // empty: no migrator
    QTest::addColumn<bool>("replaced");
    const QString version = appVersionString();
    // arg() puts the version in before the shell sees the text, and printf turns the remaining \n
    // into line ends. Blanks and empty lines around the version must not spoil the match.
    QTest::newRow("the version with blanks") << QString("printf '  %1 \\n\\n'").arg(version) << true;
    QTest::newRow("another version") << "echo 5.9.0.1" << false;
    QTest::newRow("missing") << "" << false;
    QTest::newRow("empty output") << "exit 0" << false;
    // The octal escapes give the bytes FF FE 00 01, which are not valid UTF-8 and have a zero byte
    // in the middle.
    QTest::newRow("binary output") << "printf '\\377\\376\\000\\001'" << false;
    // Prints 30 million sevens, to show that a flood of output neither matches nor delays the
    // start beyond the limit.
    QTest::newRow("huge output") << "head -c 30000000 /dev/zero | tr '\\000' 7" << false;
    // With exec the sleep replaces the shell, so ending the started process leaves no child behind
    // that holds the output open.
    QTest::newRow("hanging") << "exec sleep 60" << false;
}

void TstAppUpdatesModule::previousVersionCheck()
{
    QFETCH(QString, migrator);
    QFETCH(bool, replaced);
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    const QString programDir = home.filePath("program");
    QVERIFY(QDir().mkpath(programDir));
    if (!migrator.isEmpty())
        writeMigrator(programDir, migrator);

    auto telemetry = QSharedPointer<RecordingTelemetrySender>::create();
    // Kept in a variable because the second module below must share the same core, telemetry list
    // and event counter.
    const AppUpdatesModule::Sources sources = updatesSources(run, programDir, telemetry);
    AppUpdatesModule module(sources);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runModule(module, true));
    QVERIFY2(clock.elapsed() < 5000, "migrator held the start");
    QCOMPARE(module.replacedPreviousVersion, replaced);
    QCOMPARE(migratorStarts(programDir), migrator.isEmpty() ? 0 : 1);
    if (!migrator.isEmpty()) {
        QFile log(programDir + "/migrator.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Compares the whole log, so an extra argument, another order or a second start would fail
        // here.
        QCOMPARE(log.readAll(), QByteArray(AppImporterMarker) + " --printVlt5Setting=ExpectingUpdateToVersion\n");
    }
    // The event may arrive after the start has returned, so the list is polled. An expected empty
    // list matches at once; the size check at the end of the test catches a late event.
    QTRY_COMPARE(telemetry->sent, replaced ? QStringList{"7 1 update/vlt5UpdatedToVlt6 ''"} : QStringList{});
    // The task is marked as done whatever the answer was, even with no migrator present. The later
    // starts in this test rely on that mark.
    QVERIFY(run.helper->miscData()->isThisVersionTaskPerformed(AppUpdatesModule::PreviousVersionCheckedTask));
    QVERIFY(module.stats && module.updatesManager && module.parcelManager && module.checksManager);
    QCOMPARE(module.updatesManager->moduleNames(), QStringList{"Veltrane"});
    QVERIFY(run.helper->featuresManager()->hasFeature(AppFeatures::Updates));
    QVERIFY(!module.needExit());

    // Stopped and started again: new objects, no second look for the previous version.
    QVERIFY(runModule(module, false));
    QVERIFY(!module.stats && !module.updatesManager && !module.parcelManager && !module.checksManager);
    QVERIFY(runModule(module, true));
    QVERIFY(module.updatesManager);
    QCOMPARE(migratorStarts(programDir), migrator.isEmpty() ? 0 : 1);
    QVERIFY(runModule(module, false));

    // The next start of the same version asks nothing either.
    AppUpdatesModule second(sources);
    // This module object has no memory of the first one, so the mark kept in the shared core has
    // to stop the second look.
    QVERIFY(runModule(second, true));
    QCOMPARE(migratorStarts(programDir), migrator.isEmpty() ? 0 : 1);
    QCOMPARE(telemetry->sent.size(), replaced ? 1 : 0);
    QVERIFY(runModule(second, false));
}

// Where the window's first page comes first, the module starts without
// running migrator; the look comes once, when asked, with the same answer.
void TstAppUpdatesModule::previousVersionCheckedLaterOnce()
{
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    const QString programDir = home.filePath("program");
    QVERIFY(QDir().mkpath(programDir));
    writeMigrator(programDir, QString("echo %1").arg(appVersionString()));
    auto telemetry = QSharedPointer<RecordingTelemetrySender>::create();
    AppUpdatesModule::Sources sources = updatesSources(run, programDir, telemetry);
    // Must be set before the module is built from the sources.
    sources.previousVersionCheckLater = true;
    AppUpdatesModule module(sources);
    QVERIFY(runModule(module, true));
    QVERIFY(module.updatesManager);
    QCOMPARE(migratorStarts(programDir), 0);
    QVERIFY(!module.replacedPreviousVersion);
    // The mark stays unset after such a start, otherwise the later look would be skipped.
    QVERIFY(!run.helper->miscData()->isThisVersionTaskPerformed(AppUpdatesModule::PreviousVersionCheckedTask));

    module.checkPreviousVersionNow();
    // Count and answer are read straight after the call, so the look has to run to its end inside
    // it. Only the telemetry is waited for.
    QCOMPARE(migratorStarts(programDir), 1);
    QVERIFY(module.replacedPreviousVersion);
    QTRY_COMPARE(telemetry->sent, QStringList{"7 1 update/vlt5UpdatedToVlt6 ''"});
    QVERIFY(run.helper->miscData()->isThisVersionTaskPerformed(AppUpdatesModule::PreviousVersionCheckedTask));
    // Asked again (the first frame, then the notifications' start): nothing more.
    module.checkPreviousVersionNow();
    QCOMPARE(migratorStarts(programDir), 1);
    QCOMPARE(telemetry->sent.size(), 1);
    QVERIFY(runModule(module, false));
}

void TstAppUpdatesModule::trustOfTheUserOrTheInstallation_data()
{
    QTest::addColumn<bool>("installation"); // adminsvc.ini beside the program
    QTest::addColumn<bool>("user");         // updatesTrustFile in settings.ini
    QTest::newRow("neither") << false << false;
    QTest::newRow("the installation's") << true << false;
    // With both present, the user's file has to win over the installation's.
    QTest::newRow("the user's first") << true << true;
}

void TstAppUpdatesModule::trustOfTheUserOrTheInstallation()
{
    QFETCH(bool, installation);
    QFETCH(bool, user);
    // These settings are static and outlive a row, so each row resets them. Without this, the file
    // set by the row before would still be there.
    CodeSignatureSettings::setTrustFile(QString());
    CodeSignatureSettings::setInstallerSignerNames({"Veltrane"});
    QTemporaryDir home;
    UpdatesCoreRun run(home);
    const QString programDir = home.filePath("program");
    QVERIFY(QDir().mkpath(programDir));
    if (installation) {
        QFile ini(programDir + "/adminsvc.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The quotes keep the comma inside one value, so a single name "Veltrane, Test" is
        // expected, not two. The relative trust.pem is expected to resolve against the program
        // folder. The end of the block closes the file before the module reads it.
        ini.write("[General]\ntrustFile=trust.pem\ninstallerSignerNames=\"Veltrane, Test\"\n");
    }
    if (user)
        run.helper->qsettings()->setValue("updatesTrustFile", home.filePath("mine.pem"));
    auto telemetry = QSharedPointer<RecordingTelemetrySender>::create();
    AppUpdatesModule module(updatesSources(run, programDir, telemetry));
    QVERIFY(runModule(module, true));
    const QString expected = user ? home.filePath("mine.pem") : installation ? programDir + "/trust.pem" : QString();
    QCOMPARE(CodeSignatureSettings::trustFile(), expected);
    // The installation's names apply only together with its trust file: when the user's file wins,
    // the names set at the top of the test stay.
    QCOMPARE(CodeSignatureSettings::installerSignerNames(),
             installation && !user ? QStringList{"Veltrane, Test"} : QStringList{"Veltrane"});
    QVERIFY(runModule(module, false));
}

QTEST_MAIN(TstAppUpdatesModule)
#include "tst_appupdatesmodule.moc"
