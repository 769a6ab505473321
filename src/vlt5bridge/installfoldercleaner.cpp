/*
 * Empties a folder step by step over two shared lists of paths. collect fills them, removeNow
 * drops what it could delete, renameFilesInUse swaps in the new names of moved files, and finish
 * gives the result and clears both. After a rename another removeNow can try the files under their
 * new names.
 */
#include "installfoldercleaner.h"

#include "abstractbridgefiles.h"
#include "filereplacement.h"

#include <algorithm>

InstallFolderCleaner::InstallFolderCleaner(AbstractBridgeFiles& files, const QString& root, const QString& keptName1,
                                           const QString& keptName2, bool skipScheduling)
    : m_fileOps(files)
    , m_root(root)
    , m_kept1(keptName1)
    , m_kept2(keptName2)
    , m_skipScheduling(skipScheduling)
{
}

void InstallFolderCleaner::collect()
{
    m_files.clear();
    m_files.reserve(1000);
    m_folders.reserve(50);
    if (!m_root.isEmpty())
        walk(m_root, true);
    // The root itself goes only when no name is to be kept in it.
    if (m_kept1.isEmpty() && m_kept2.isEmpty())
        m_folders << m_root;
    // Each folder then stands before its subfolders.
    std::sort(m_folders.begin(), m_folders.end());
}

void InstallFolderCleaner::walk(const QString& folder, bool atRoot)
{
    for (const AbstractBridgeFiles::Entry& entry : m_fileOps.entries(folder)) {
        const QString path = folder + QLatin1Char('/') + entry.name;
        // Folders are listed and entered even under a kept name; kept names cover only files and
        // links directly in the root.
        if (entry.isFolder) {
            m_folders << path;
            walk(path, false);
            continue;
        }
        // A link, to a file or a folder, is removed like a file and never entered.
        const bool kept = atRoot
                          && ((!m_kept1.isEmpty() && entry.name == m_kept1)
                              || (!m_kept2.isEmpty() && entry.name == m_kept2));
        if (!kept)
            m_files << path;
    }
}

void InstallFolderCleaner::removeNow()
{
    // Going backwards keeps the remaining indexes valid after removeAt.
    for (qsizetype i = m_files.size() - 1; i >= 0; --i) {
        if (m_fileOps.removeFile(m_files.at(i)))
            m_files.removeAt(i);
    }
    // Backwards also means subfolders before their parents, which could not be removed while they
    // still hold them.
    for (qsizetype i = m_folders.size() - 1; i >= 0; --i) {
        if (m_fileOps.removeFolder(m_folders.at(i)))
            m_folders.removeAt(i);
    }
}

void InstallFolderCleaner::renameFilesInUse()
{
    for (qsizetype i = m_files.size() - 1; i >= 0; --i) {
        const QString& path = m_files.at(i);
        // A file already moved aside is not given a second prefix.
        if (path.contains(QLatin1String("hotreplaced_")))
            continue;
        const QString aside = hotReplacedName(m_fileOps, path);
        if (aside.isEmpty())
            return;
        if (m_fileOps.rename(path, aside))
            m_files[i] = aside;
    }
}

bool InstallFolderCleaner::finish()
{
    // Without scheduling the result is true even when entries remain.
    const bool allGone = m_skipScheduling || (m_files.isEmpty() && m_folders.isEmpty());
    m_files.clear();
    m_folders.clear();
    return allGone;
}
