/*
 * Decides whether the previous installation's folder may be altered and puts copies of the helper
 * over its two programs. replaceProgramsWithSelf() checks that the version is installed but not
 * what its folder is, so callers must ask folderMayBeChanged() first.
 */
#include "vlt5installationmanager.h"

#include "abstractbridgefiles.h"
#include "filereplacement.h"
#include "vlt5bridgeconstants.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QStringList protectedFolders()
{
    QStringList folders{QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/etc"),
                        QStringLiteral("/opt"), QStringLiteral("/var")};
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
          QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
          QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
          QStandardPaths::GenericCacheLocation}) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty()) {
            folders << path;
            // The tested folder is canonical, so a user folder reached through a link must be
            // listed by its target too. A missing folder adds an empty string, which matches
            // nothing because empty folders are refused earlier.
            folders << QFileInfo(path).canonicalFilePath();
        }
    }
    return folders;
}

bool isAtOrAbove(const QString& folder, const QString& path)
{
    // With path "/home/u", the folders "/home" and "/home/u" match, but "/hom" and "/home/u/x" do
    // not.
    return !path.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}
} // namespace

Vlt5InstallationManager::Vlt5InstallationManager(const QStringList& folders)
    : SetupInstallationManager(QString::fromLatin1(Vlt5Bridge::PreviousInstallerId), folders)
{
}

bool Vlt5InstallationManager::folderMayBeChanged(const AbstractBridgeFiles& files) const
{
    return isChangeableFolder(installFolder(), files);
}

bool Vlt5InstallationManager::isChangeableFolder(const QString& folder, const AbstractBridgeFiles& files)
{
    // The root needs its own test: isAtOrAbove() would look for paths starting with "//".
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || folder == QLatin1String("/"))
        return false;
    const QFileInfo info(folder);
    // Comparing with the canonical path also refuses links higher up, ".." parts and a trailing
    // slash, which the text comparisons below rely on.
    if (!info.isDir() || info.isSymLink() || info.canonicalFilePath() != folder)
        return false;
    const QString home = QDir::homePath();
    if (isAtOrAbove(folder, home) || isAtOrAbove(folder, QFileInfo(home).canonicalFilePath()))
        return false;
    // Exact matches only: "/opt" is refused, while "/opt/x" goes on to the program check.
    if (protectedFolders().contains(folder))
        return false;
    return files.exists(folder + QStringLiteral("/vlt")) || files.exists(folder + QStringLiteral("/tabrelay"));
}

bool Vlt5InstallationManager::replaceProgramsWithSelf(AbstractBridgeFiles& files, const QString& ownExecutable) const
{
    if (!isInstalled())
        return false;
    // Kept in variables because && on the calls themselves would skip the second after a failure.
    const bool main = replaceFileWithSelf(files, mainProgramPath(), ownExecutable);
    const bool host = replaceFileWithSelf(files, browserHostPath(), ownExecutable);
    return main && host;
}
