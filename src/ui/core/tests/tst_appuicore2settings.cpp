/*
 * Checks that AppUiCore2SettingsApply carries the torrents folder and the forced silence from the
 * settings to the folder import, both when it is built and when one of them changes later. A test
 * writes settings as text through the rig, builds the apply object and reads the outcome back from
 * the import. To find out whether the folder was applied again, the first test moves the import
 * elsewhere directly and looks whether that move lasts.
 */
#include <QtTest>

#include "appsettings.h"
#include "core/appuicore2settingsapply.h"
#include "foldertrackerservices.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/file/qtadvancedfilestracker.h"
#include "torrentsfolder/btincomingdownloadsfromfolder.h"

namespace {
// Hands out empty jobs and ignores those it gets, so the import can run without creating
// downloads.
class NoIncomingDownloads : public AbstractIncomingDownloadsProcessor
{
    Q_OBJECT
public:
    AbstractNewDownloadsRequestJob createJob() override { return {}; }
    void process(AbstractNewDownloadsRequestJob) override {}
};

// The real folder import over real file services, and its two settings.
struct FolderSettingsRig : FolderTrackerServices
{
    // The services come from the base struct, which is destroyed after the import that uses them.
    FolderSettingsRig()
    {
        QDir(dir.path()).mkpath("a");
        QDir(dir.path()).mkpath("b");
        import = QSharedPointer<BtIncomingDownloadsFromFolder>::create(
            QString(), misc, fileOps, watcher, storages, QSharedPointer<NoIncomingDownloads>::create());
    }
    void set(AppSettings::Setting setting, const QString& value)
    {
        settings->setValue(AppSettings::settingName(setting), value);
    }
    QString folder() const { return import->tracker()->path(); }

    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<BtIncomingDownloadsFromFolder> import;
};
} // namespace

class TstAppUiCore2Settings : public QObject
{
    Q_OBJECT

private slots:
    void folderAndSilenceFollowTheirSettings()
    {
        FolderSettingsRig rig;
        const QString a = rig.dir.filePath("a");
        const QString b = rig.dir.filePath("b");
        rig.set(AppSettings::TorrentsFolder, a);
        rig.set(AppSettings::ForceSilentDownloadsFromTorrentFolder, "1");
        AppUiCore2SettingsApply apply(rig.settings, rig.import);
        // Applied once on construction.
        QCOMPARE(rig.folder(), a);
        QVERIFY(rig.import->forceSilent());

        rig.set(AppSettings::TorrentsFolder, b);
        QCOMPARE(rig.folder(), b);

        // Only the silence changes: both are applied again.
        rig.import->changePath(a);
        // The folder setting still says b while the import stands at a, so a return to b shows
        // that the folder was applied along with the silence.
        rig.set(AppSettings::ForceSilentDownloadsFromTorrentFolder, "0");
        QVERIFY(!rig.import->forceSilent());
        QCOMPARE(rig.folder(), b);

        // An unrelated setting applies nothing.
        rig.import->changePath(a);
        // Had this setting triggered an update, the import would have gone back to b.
        rig.set(AppSettings::IndicateDownloadAndUploadUsingTrayIcon, "0");
        QCOMPARE(rig.folder(), a);

        // A reset to the defaults: no folder, not silent.
        rig.set(AppSettings::ForceSilentDownloadsFromTorrentFolder, "1");
        // Silence was switched on just before and the folder setting is b, so both checks below
        // see a real change.
        rig.settings->resetToDefaults();
        QCOMPARE(rig.folder(), QString());
        QVERIFY(!rig.import->forceSilent());
    }

    void silenceIsADecimalNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("silent");
        QTest::newRow("1") << "1" << true;
        // Not just 1 but another non-zero number switches silence on too; text that is no number
        // counts like 0.
        QTest::newRow("2") << "2" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("true is no number") << "true" << false;
        QTest::newRow("empty") << "" << false;
    }
    void silenceIsADecimalNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, silent);
        FolderSettingsRig rig;
        // Set before the apply object exists, so these rows test the reading on construction.
        rig.set(AppSettings::ForceSilentDownloadsFromTorrentFolder, text);
        AppUiCore2SettingsApply apply(rig.settings, rig.import);
        QCOMPARE(rig.import->forceSilent(), silent);
    }
};

QTEST_MAIN(TstAppUiCore2Settings)
#include "tst_appuicore2settings.moc"
