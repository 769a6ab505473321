#pragma once

#include <QString>
#include <QStringList>

class AbstractBridgeFiles;

// Empties a folder in passes: deletes what it can, moves files that cannot
// go aside under hot-replaced names and lists the rest. Links are removed as
// links. Nothing deletes files at the next restart here, so a pass with
// scheduling reports what stays.
class InstallFolderCleaner
{
public:
    InstallFolderCleaner(AbstractBridgeFiles& files, const QString& root, const QString& keptName1,
                         const QString& keptName2, bool skipScheduling);

    void collect();
    bool hasFiles() const { return !m_files.isEmpty(); }
    void removeNow();
    void renameFilesInUse();
    // Empties both lists; false when scheduling was asked and something stays.
    bool finish();

    QStringList files() const { return m_files; }
    QStringList folders() const { return m_folders; }

private:
    void walk(const QString& folder, bool atRoot);

    AbstractBridgeFiles& m_fileOps;
    QString m_root;
    QString m_kept1;
    QString m_kept2;
    bool m_skipScheduling = false;
    QStringList m_files;
    QStringList m_folders;
};
