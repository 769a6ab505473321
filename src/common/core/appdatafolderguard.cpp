/*
 * Checks the data folder before use and narrows its permissions to the owner. refusal() looks at
 * the folder's owner and at links in the places of the database, settings and logs; tighten()
 * walks a folder that is open to group or others and clears those bits.
 */
#include "appdatafolderguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool lstatPath(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

int tightenEntry(const QString& path, const struct stat& st)
{
    if (st.st_uid != ::geteuid())
        return 0;
    // Bits are removed, never added: a folder goes from 0755 to 0700 and a file from 0755 to 0600,
    // while a folder at 0500 stays.
    const mode_t wanted = S_ISDIR(st.st_mode) ? (st.st_mode & 07700) : (st.st_mode & 07600);
    if ((st.st_mode & 07777) == wanted)
        return 0;
    // A failed chmod counts as unchanged and does not stop the walk.
    return ::chmod(QFile::encodeName(path).constData(), wanted) == 0 ? 1 : 0;
}

int tightenTree(const QString& folder)
{
    int changed = 0;
    // Hidden and system entries too; links are neither followed nor changed.
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st {};
        // chmod() follows links, so a link has to be skipped here or its target outside the folder
        // could be changed.
        if (!lstatPath(path, st) || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        changed += tightenEntry(path, st);
        if (S_ISDIR(st.st_mode))
            changed += tightenTree(path);
    }
    return changed;
}

} // namespace

QString AppDataFolderGuard::refusal(const QString& dataDir, const QString& logsDir)
{
    struct stat st {};
    if (!lstatPath(dataDir, st))
        return QString(); // made fresh, and private, by this start
    // The data folder itself may be a link; stat() then refills st, so the owner check below sees
    // the target.
    if (S_ISLNK(st.st_mode) && ::stat(QFile::encodeName(dataDir).constData(), &st) != 0)
        return QCoreApplication::translate("AppDataFolderGuard", "The data folder %1 is a broken link.").arg(dataDir);
    if (st.st_uid != ::geteuid())
        return QCoreApplication::translate("AppDataFolderGuard",
                                           "The data folder %1 belongs to another user (uid %2).")
            .arg(dataDir)
            .arg(st.st_uid);
    const QString dir = QDir(dataDir).absolutePath();
    for (const QString& path : {dir + QStringLiteral("/db.sqlite"), dir + QStringLiteral("/settings.ini"), logsDir}) {
        struct stat entry {};
        // A missing entry passes, as lstat() fails on it.
        if (lstatPath(path, entry) && S_ISLNK(entry.st_mode))
            return QCoreApplication::translate("AppDataFolderGuard",
                                               "%1 is a symbolic link; the program uses no link there.")
                .arg(path);
    }
    return QString();
}

int AppDataFolderGuard::tighten(const QString& dataDir)
{
    struct stat st {};
    // stat() follows a link here, matching refusal(), which accepts a linked data folder.
    if (::stat(QFile::encodeName(dataDir).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    // A private folder keeps others out of all below it; only a looser one is walked.
    if ((st.st_mode & 077) == 0)
        return 0;
    return tightenEntry(dataDir, st) + tightenTree(dataDir);
}
