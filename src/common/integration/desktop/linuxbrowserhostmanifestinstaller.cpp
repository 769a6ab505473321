/*
 * Maps a browser to its hosts folders and keeps one JSON file in each in step with an expected
 * manifest. Installing and checking visit present profiles, while removal visits each candidate
 * folder. A file is written only if its parsed content differs from the expected one, so repeated
 * installs leave good files alone. A failure in one folder makes the result false but does not
 * stop the work on the others.
 */
#include "linuxbrowserhostmanifestinstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "browserhostmanifest.h"
#include "fs/qt/utils.h"

namespace {

// A manifest is well under a kilobyte; a larger file is not ours.
constexpr qint64 MaxManifestFileSize = 64 * 1024;

// Profile folder, and the hosts folder inside it.
struct HostFolder
{
    QString profile;
    QString hosts;
};

// With config "/home/u/.config", Chrome gives five entries, the first with profile
// "/home/u/.config/google-chrome" and hosts "NativeMessagingHosts". Profile and hosts stay apart
// so that a caller can test the profile alone.
QList<HostFolder> browserHostFolders(KnownWebBrowsers::Browser browser, const QString& config, const QString& home)
{
    // The Chromium family reads Chrome's form from the same place in each.
    static const char* const chromiumProfiles[] = {"google-chrome", "chromium", "microsoft-edge", "vivaldi",
                                                   "opera"};
    QList<HostFolder> folders;
    const QString hosts = QStringLiteral("NativeMessagingHosts");
    switch (browser) {
    case KnownWebBrowsers::Chrome:
        for (const char* profile : chromiumProfiles)
            folders.append({config + QLatin1Char('/') + QLatin1String(profile), hosts});
        break;
    case KnownWebBrowsers::Brave:
        folders.append({config + QStringLiteral("/BraveSoftware/Brave-Browser"), hosts});
        break;
    case KnownWebBrowsers::Firefox:
        folders.append({home + QStringLiteral("/.mozilla"), QStringLiteral("native-messaging-hosts")});
        break;
    // No folders means that install and isInstalled both answer true without touching the disk.
    default:
        break;
    }
    return folders;
}

QString manifestPath(const QString& folder, const std::string& hostName)
{
    return folder + QLatin1Char('/') + QString::fromStdString(hostName) + QStringLiteral(".json");
}

bool holdsManifest(const QString& filePath, KnownWebBrowsers::Browser browser, const BrowserhostManifest& expected)
{
    const QFileInfo info(filePath);
    // A link is replaced by a file of our own, never written through.
    if (info.isSymLink() || !info.isFile() || info.size() > MaxManifestFileSize)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The read has its own bound, since the file can grow after its size was taken.
    const QByteArray bytes = file.read(MaxManifestFileSize + 1);
    // Fields that fromText leaves alone compare equal in this copy, so its result must be true as
    // well.
    BrowserhostManifest read = expected;
    return read.fromText(browser, bytes.toStdString()) && read == expected;
}

} // namespace

LinuxBrowserhostManifestInstaller::LinuxBrowserhostManifestInstaller(const std::string& configFolder,
                                                                     const std::string& homeFolder)
    : m_configFolder(QString::fromStdString(configFolder)), m_homeFolder(QString::fromStdString(homeFolder))
{
}

// The test is on the profile folder, so a returned hosts folder may not exist yet; writeFile makes
// it.
QStringList LinuxBrowserhostManifestInstaller::hostFolders(KnownWebBrowsers::Browser browser, bool all) const
{
    QStringList result;
    for (const HostFolder& folder : browserHostFolders(browser, m_configFolder, m_homeFolder)) {
        if (all || QFileInfo(folder.profile).isDir())
            result << folder.profile + QLatin1Char('/') + folder.hosts;
    }
    return result;
}

bool LinuxBrowserhostManifestInstaller::install(KnownWebBrowsers::Browser browser,
                                                const BrowserhostManifest& manifest, const std::string& hostName,
                                                bool doInstall)
{
    bool ok = true;
    for (const QString& folder : hostFolders(browser, !doInstall)) {
        const QString path = manifestPath(folder, hostName);
        if (doInstall) {
            // writeFile stands before "&& ok" so that it still runs after an earlier folder
            // failed.
            if (!holdsManifest(path, browser, manifest))
                ok = writeFile(folder, path, browser, manifest) && ok;
            continue;
        }
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            QFile::remove(path);
        // A new QFileInfo, because the first may hold cached answers. Success means that nothing
        // is left under the name, so a file that was never there counts as removed.
        const QFileInfo after(path);
        ok = !after.exists() && !after.isSymLink() && ok;
    }
    return ok;
}

// One bad or absent file among the present profiles gives false; with no present profile the
// answer is true.
bool LinuxBrowserhostManifestInstaller::isInstalled(KnownWebBrowsers::Browser browser,
                                                    const BrowserhostManifest& manifest, const std::string& hostName)
{
    for (const QString& folder : hostFolders(browser, false)) {
        if (!holdsManifest(manifestPath(folder, hostName), browser, manifest))
            return false;
    }
    return true;
}

bool LinuxBrowserhostManifestInstaller::writeFile(const QString& folder, const QString& filePath,
                                                  KnownWebBrowsers::Browser browser,
                                                  const BrowserhostManifest& manifest)
{
    // Only the hosts folder itself is made: its profile folder exists.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return false;
    // QSaveFile would write through a link, possibly far from here.
    if (QFileInfo(filePath).isSymLink() && !QFile::remove(filePath))
        return false;
    // QSaveFile fills a temporary file and renames it at commit, so a failed write leaves the old
    // file in place.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = manifest.toText(browser);
    return !writeWholeAndCommit(file, QByteArray::fromStdString(text)).isError();
}
