/*
 * Checks that CppQmlApp::archiveAppDataFolder writes a readable zip and leaves nothing behind when
 * it fails. initTestCase builds a small data folder and an app whose archive source runs
 * AppServiceFilesArchiver over it. The tests share both, write their archives into one temporary
 * directory and compare the entry names listed by python3, which must be installed.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/appservicefilesarchiver.h"
#include "cppqmlapp.h"
#include "qt/misc/qtappconfigbase.h"

namespace {

// Points the archiver at the test's own folder instead of the user's data.
class DataFolderConfig : public QtAppConfigBase
{
public:
    explicit DataFolderConfig(QString dataDir) : m_dataDir(std::move(dataDir)) {}
    QDir localDataDir() const override { return QDir(m_dataDir); }
    QDir logsDir() const override { return QDir(m_dataDir + "/logs"); }

private:
    QString m_dataDir;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so "logs/vlt.log" needs no separate step.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
    // runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The entry names that python's zipfile lists, or the reason it could not.
QStringList pythonZipNames(const QString& zipPath)
{
    QProcess python;
    python.start("python3", {"-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
                             zipPath});
    // The error text is returned as the list, so the caller's QCOMPARE fails and shows it. A
    // python3 that cannot start ends here too.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {"python3 failed: " + QString::fromUtf8(python.readAllStandardError())};
    QStringList names = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorted because the order of entries in the archive is not under test; the expected lists are
    // written in sorted order.
    names.sort();
    return names;
}

} // namespace

// App.archiveAppDataFolder over the real archiver, checked by python's zipfile.
class TstAppArchiveDataFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_data = m_dir.filePath("data");
        writeFile(m_data + "/settings.ini", "[General]\nx=1\n");
        writeFile(m_data + "/logs/vlt.log", QByteArray(4096, 'l'));
        CppQmlApp::Sources sources;
        // The lambda holds the shared pointer, so the config lives as long as the source function
        // does.
        sources.archiveDataFolder = [config = QSharedPointer<DataFolderConfig>::create(m_data)](QIODevice* device,
                                                                                              bool logsOnly) {
            return AppServiceFilesArchiver(config).archive(device, logsOnly);
        };
        m_app = std::make_unique<CppQmlApp>(sources);
    }

    void writesAZipToAFileUrlOrAPath_data()
    {
        QTest::addColumn<bool>("asUrl");
        QTest::addColumn<bool>("logsOnly");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("file URL, whole folder")
            << true << false << QStringList{"logs/", "logs/vlt.log", "settings.ini"};
        // With logs only, names are relative to the logs folder: "vlt.log", not "logs/vlt.log".
        QTest::newRow("path, logs only") << false << true << QStringList{"vlt.log"};
    }

    void writesAZipToAFileUrlOrAPath()
    {
        QFETCH(bool, asUrl);
        QFETCH(bool, logsOnly);
        QFETCH(QStringList, names);
        // The spaces in folder and file name test that a URL is turned back into the right path.
        const QString path = m_dir.filePath("out dir/support archive.zip");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The target already exists, so the call has to replace an older file.
        writeFile(path, "stale bytes that must go");
        const QString target = asUrl ? QUrl::fromLocalFile(path).toString() : path;
        QVERIFY(m_app->archiveAppDataFolder(target, logsOnly));
        QCOMPARE(pythonZipNames(path), names);
    }

    // The zip is created inside the folder being archived, so it is there while the files are
    // collected and must not be listed.
    void anArchiveInsideTheFolderLeavesItselfOut()
    {
        const QString path = m_data + "/support.zip";
        QVERIFY(m_app->archiveAppDataFolder(path, false));
        QCOMPARE(pythonZipNames(path), (QStringList{"logs/", "logs/vlt.log", "settings.ini"}));
        // The data folder is shared, and a leftover zip would show up in another test's listing.
        QFile::remove(path);
    }

    void aFailureLeavesNoFile()
    {
        // Root reads every file, so the failure part-way comes from a stand-in.
        CppQmlApp::Sources sources;
        sources.archiveDataFolder = [](QIODevice* device, bool) {
            // Some bytes reach the device before the failure, as when a real archive breaks off
            // halfway.
            device->write("PK\x03\x04 half an archive");
            return false;
        };
        CppQmlApp failing(sources);
        const QString path = m_dir.filePath("failed.zip");
        writeFile(path, "an older archive");
        QVERIFY(!failing.archiveAppDataFolder(QUrl::fromLocalFile(path).toString(), false));
        // The older archive at that path is gone as well: a failed call leaves no file, not the
        // previous one.
        QVERIFY(!QFile::exists(path));

        // A missing parent folder is a failure and is not created.
        QVERIFY(!m_app->archiveAppDataFolder(m_dir.filePath("no such folder/x.zip"), false));
        QVERIFY(!QFile::exists(m_dir.filePath("no such folder")));
        // An app made without sources has no archiver to call; it must report failure and create
        // no file.
        QVERIFY(!CppQmlApp().archiveAppDataFolder(m_dir.filePath("no archiver.zip"), false));
        QVERIFY(!QFile::exists(m_dir.filePath("no archiver.zip")));
    }

private:
    QTemporaryDir m_dir;
    QString m_data;
    std::unique_ptr<CppQmlApp> m_app;
};

QTEST_MAIN(TstAppArchiveDataFolder)
#include "tst_apparchivedatafolder.moc"
