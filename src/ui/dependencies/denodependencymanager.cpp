/*
 * Answers whether the Deno runtime a plug-in asks for is present, and can supply an installer for
 * one fixed version. The constructor builds the package address for the main and the mirror host
 * and hands both, with the digest from the settings, to one DownloadAndRunInstaller. That
 * installer ends by calling checkInstalled(), which puts the Deno folder on PATH and then looks
 * for the runtime; its success signal is passed on as dependencyInstalled. Without a digest the
 * queries still work, but installer() returns null and the install hint takes its place.
 */
#include "denodependencymanager.h"

#include "app/qt/qtqobjectstracker.h"
#include "downloadandruninstaller.h"
#include "qt/misc/qtdenomanager.h"
#include "qtapplogstream.h"
#include "runtimeversions.h"

#include <QDir>
#include <QSettings>

namespace {

QString withoutTrailingSlash(QString text)
{
    // Takes off repeated slashes too, since the paths appended to the hosts begin with their own.
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

DenoDependencyManager::Source DenoDependencyManager::sourceFromSettings(const QSettings* settings)
{
    Source source{QStringLiteral("https://github.com"), QStringLiteral("https://files.veltrane.org"), {}};
    // With no settings the digest stays empty, so installer() will offer nothing.
    if (!settings)
        return source;
    source.host = settings->value(QStringLiteral("runtimes/denoHost"), source.host).toString();
    source.mirrorHost = settings->value(QStringLiteral("runtimes/denoMirrorHost"), source.mirrorHost).toString();
    // The key ends in the version, here "denoSha256_2.7.7", so a digest stored for another version
    // is not taken for this one.
    source.sha256 =
        settings->value(QStringLiteral("runtimes/denoSha256_") + QLatin1String(kVersion)).toString().toLatin1();
    return source;
}

QString DenoDependencyManager::packageName()
{
    // Gives "v2.7.7/deno-x86_64-unknown-linux-gnu.zip", a version folder and file name that both
    // hosts share.
    return QStringLiteral("v%1/deno-%2-%3.zip")
        .arg(QLatin1String(kVersion), QStringLiteral("x86_64"), QStringLiteral("unknown-linux-gnu"));
}

DenoDependencyManager::DenoDependencyManager(QSharedPointer<QtDenoManager> denoManager,
                                             QSharedPointer<AbstractDownloadFactory> downloadFactory,
                                             QString denoFolder, Source source, QString downloadFolder,
                                             QObject* parent)
    : AbstractDependencyManager(parent),
      m_denoManager(std::move(denoManager)),
      m_denoFolder(QDir(denoFolder).absolutePath()),
      m_version(QLatin1String(kVersion)),
      m_hasPin(!source.sha256.trimmed().isEmpty())
{
    const QString package = packageName();
    const QUrl first(withoutTrailingSlash(source.host) + QStringLiteral("/denoland/deno/releases/download/") + package);
    const QUrl second(withoutTrailingSlash(source.mirrorHost) + QStringLiteral("/deno/") + package);
    DownloadAndRunInstaller::Instructions instructions;
    instructions.kind = DownloadAndRunInstaller::Instructions::Unpack;
    instructions.folder = m_denoFolder;
    instructions.executables = {QStringLiteral("deno")};
    // Released through deleteLater, so dropping the last reference inside one of the installer's
    // own signals does not destroy it in the middle of a call.
    m_installer = QSharedPointer<DownloadAndRunInstaller>(
        trackQObject(new DownloadAndRunInstaller(
            QStringLiteral("Deno"), m_version, first, second, instructions, false, std::move(downloadFactory),
            [this](AbstractError& error) { checkInstalled(error); }, {}, source.sha256, std::move(downloadFolder))),
        &QObject::deleteLater);
    connect(m_installer.data(), &DownloadAndRunInstaller::installed, this,
            &AbstractDependencyManager::dependencyInstalled);
}

DenoDependencyManager::~DenoDependencyManager()
{
    if (m_installer)
        m_installer->disconnect(this);
}

void DenoDependencyManager::checkInstalled(AbstractError& error)
{
    // The plug-ins module puts the folder first at start; an installation
    // into a folder it did not know yet must be found all the same.
    const QByteArray folder = m_denoFolder.toLocal8Bit();
    const QByteArray path = qgetenv("PATH");
    const QByteArray separator(1, char(QDir::listSeparator().toLatin1()));
    // Prepended only when not already in front, so repeated checks do not lengthen PATH. An empty
    // PATH becomes just the folder: a trailing separator would add an empty entry, which stands
    // for the current directory.
    if (!path.startsWith(folder + separator) && path != folder)
        qputenv("PATH", path.isEmpty() ? folder : folder + separator + path);

    if (!m_denoManager || !m_denoManager->isDenoInstalled(true)) {
        error = genericError(1, "denodependencymanager,59");
        return;
    }
    // A positive result means that the expected version is the newer one: finding 2.6.0 fails the
    // installation, while 2.7.7 or 2.8.0 passes.
    if (compareRuntimeVersions(m_version, m_denoManager->denoVersion()) > 0)
        error = genericError(1, "denodependencymanager,55");
}

bool DenoDependencyManager::isKnownDependency(const DependencyInfo& dependency) const
{
    return dependency.name.compare(QLatin1String("deno"), Qt::CaseInsensitive) == 0;
}

bool DenoDependencyManager::checkDependency(const DependencyInfo& dependency) const
{
    if (!isKnownDependency(dependency) || !m_denoManager || !m_denoManager->isDenoInstalled(false))
        return false;
    // An empty minimum accepts whichever version is installed.
    return dependency.minVersion.isEmpty() ||
           compareRuntimeVersions(m_denoManager->denoVersion(), dependency.minVersion) >= 0;
}

QSharedPointer<AbstractDependencyInstallManager> DenoDependencyManager::installer(
    const DependencyInfo& dependency) const
{
    // Without a pinned digest the downloaded runtime could not be checked.
    if (!isKnownDependency(dependency) || !m_hasPin)
        return {};
    // The installer brings kVersion and nothing else: a plug-in that needs 3.0.0 gets no
    // installer, one that needs 2.5.0 does.
    if (!dependency.minVersion.isEmpty() && compareRuntimeVersions(m_version, dependency.minVersion) < 0)
        return {};
    return m_installer;
}

QUrl DenoDependencyManager::dependencyIconUrl(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? QUrl(QStringLiteral("qrc:/dependencies/deno.svg")) : QUrl();
}

QString DenoDependencyManager::dependencyDescription(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? tr("a modern JavaScript runtime") : QString();
}

QUrl DenoDependencyManager::dependencyWebPageUrl(const DependencyInfo& dependency) const
{
    return isKnownDependency(dependency) ? QUrl(QStringLiteral("https://deno.com/")) : QUrl();
}

QString DenoDependencyManager::dependencyInstallHint(const DependencyInfo& dependency) const
{
    // The hint is for the case in which installer() has nothing to offer.
    if (!isKnownDependency(dependency) || installer(dependency))
        return {};
    // Names the version the plug-in needs, or the packaged one if it states no minimum.
    const QString version = dependency.minVersion.isEmpty() ? m_version : dependency.minVersion;
    return tr("install Deno %1 or newer from https://deno.com/ so that the \"deno\" command is on your PATH "
              "(or unpack it into %2), then restart Veltrane")
        .arg(version, m_denoFolder);
}
