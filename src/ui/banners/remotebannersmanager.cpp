/*
 * Decides which announced banner gets installed and swaps the unpacked one into place.
 * installBanner() filters the announcements and starts the installer on "tmp_banner";
 * onBannerInstallFinished() then replaces "banner" with that folder and records the id in the misc
 * data. That stored id, not the folder, tells whether a banner is installed.
 */
#include "banners/remotebannersmanager.h"

#include "appmiscdata.h"
#include "banners/remotebannerinstaller.h"
#include "qt/misc/qtappconfigbase.h"
#include "qt/misc/urlschemes.h"

#include <QDir>
#include <QFileInfo>

RemoteBannersManager::RemoteBannersManager(QSharedPointer<AppMiscData> miscData,
                                           QSharedPointer<RemoteBannerInstaller> installer,
                                           QSharedPointer<QtAppConfigBase> config, QObject* parent)
    : QObject(parent), m_miscData(std::move(miscData)), m_installer(std::move(installer)), m_config(std::move(config))
{
    registerRemoteBannerInfoMetaType();
    if (m_installer)
        connect(m_installer.data(), &RemoteBannerInstaller::finished, this,
                &RemoteBannersManager::onBannerInstallFinished);
}

RemoteBannersManager::~RemoteBannersManager() = default;

QString RemoteBannersManager::installedBannerId() const
{
    return m_miscData ? m_miscData->remoteBannerId() : QString();
}

QUrl RemoteBannersManager::installedBannerUrl() const
{
    return QUrl::fromLocalFile(bannerPath() + QStringLiteral("/main.qml"));
}

QString RemoteBannersManager::bannerPath() const
{
    return m_config ? m_config->localDataDir().filePath(QStringLiteral("banner")) : QString();
}

QString RemoteBannersManager::tmpBannerPath() const
{
    return m_config ? m_config->localDataDir().filePath(QStringLiteral("tmp_banner")) : QString();
}

void RemoteBannersManager::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled || installedBannerId().isEmpty())
        return;
    // A non-empty installed id can only have come from m_miscData, so the pointer is not null
    // here.
    m_miscData->setRemoteBannerId(QString());
    QDir(bannerPath()).removeRecursively();
    emit bannerRemoved();
}

void RemoteBannersManager::installBanner(RemoteBannerInfo info)
{
    if (!m_enabled || !m_installer || !m_config || info.id.isEmpty() || !isWwwUrl(info.url) ||
        !isWwwUrl(info.signDataUrl))
        return;
    // A banner announced again under the stored id is not downloaded again; changed content needs
    // a new id.
    if (info.type != QLatin1String("qml/zip") || info.id == installedBannerId())
        return;
    m_installer->install(info, tmpBannerPath());
}

void RemoteBannersManager::onBannerInstallFinished(RemoteBannerInfo info, QString dstDir, AbstractError error)
{
    if (error.isError())
        return;
    const bool hasMain = QFileInfo(QDir(dstDir).filePath(QStringLiteral("main.qml"))).isFile();
    // Banners may have been switched off during the download, since setEnabled() does not stop a
    // running install.
    if (!m_enabled || !hasMain) {
        QDir(dstDir).removeRecursively();
        return;
    }
    const QString banner = bannerPath();
    // rename() refuses a target that exists, so the old banner has to go first.
    const bool moved = QDir(banner).removeRecursively() && QDir().rename(dstDir, banner);
    if (!moved) {
        QDir(dstDir).removeRecursively();
        // The old banner may already be gone or half removed, so its id is dropped as well.
        m_miscData->setRemoteBannerId(QString());
        return;
    }
    m_miscData->setRemoteBannerId(info.id);
    emit bannerInstalled();
}
