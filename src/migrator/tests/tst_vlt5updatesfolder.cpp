/*
 * Checks that removeVlt5UpdatesFolder() deletes the folder it is given without following links out
 * of it. init() creates a new temporary folder with two files under "elsewhere"; the link tests
 * point there and then confirm that both files survived. The return value tells whether the path
 * is clear afterwards.
 */
#include <QtTest>

#include "vlt5updatesfolder.h"

namespace {

// Creates the parent folders first, since QFile::open() does not. True means that the one byte was
// accepted.
bool writeUpdatesFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// The previous version's "updates" folder goes, and nothing outside it.
class TstVlt5UpdatesFolder : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const QString& name) const { return m_dir->filePath(name); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(writeUpdatesFile(path("elsewhere/keep.bin")));
        QVERIFY(writeUpdatesFile(path("elsewhere/sub/keep2.bin")));
    }

    void folderGoesWithItsContentsButNotWhatLinksInsideReach()
    {
        QVERIFY(writeUpdatesFile(path("updates/a/update.bin")));
        // One link to a folder and one to a file: a recursive delete that followed the first would
        // empty "elsewhere".
        QVERIFY(QFile::link(path("elsewhere"), path("updates/linkedFolder")));
        QVERIFY(QFile::link(path("elsewhere/keep.bin"), path("updates/linkedFile")));
        QVERIFY(removeVlt5UpdatesFolder(path("updates")));
        QVERIFY(!QFileInfo(path("updates")).exists());
        QVERIFY(QFileInfo::exists(path("elsewhere/keep.bin")));
        QVERIFY(QFileInfo::exists(path("elsewhere/sub/keep2.bin")));
    }

    void linkedFolderLosesOnlyTheLink()
    {
        QVERIFY(QFile::link(path("elsewhere"), path("updates")));
        QVERIFY(removeVlt5UpdatesFolder(path("updates")));
        // exists() follows links and is false for a dangling one, so only isSymLink() shows that
        // the link itself is gone.
        QVERIFY(!QFileInfo(path("updates")).isSymLink());
        QVERIFY(!QFileInfo::exists(path("updates")));
        QVERIFY(QFileInfo::exists(path("elsewhere/keep.bin")));
        QVERIFY(QFileInfo::exists(path("elsewhere/sub/keep2.bin")));
    }

    void danglingLinkMissingFolderAndPlainFile()
    {
        QVERIFY(QFile::link(path("gone"), path("dangling")));
        QVERIFY(removeVlt5UpdatesFolder(path("dangling")));
        QVERIFY(!QFileInfo(path("dangling")).isSymLink());
        // Nothing to remove counts as success.
        QVERIFY(removeVlt5UpdatesFolder(path("missing")));
        // A file in the folder's place is no folder of the importer's.
        QVERIFY(writeUpdatesFile(path("updatesFile")));
        QVERIFY(!removeVlt5UpdatesFolder(path("updatesFile")));
        QVERIFY(QFileInfo::exists(path("updatesFile")));
    }
};

QTEST_MAIN(TstVlt5UpdatesFolder)
#include "tst_vlt5updatesfolder.moc"
