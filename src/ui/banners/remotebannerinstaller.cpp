/*
 * Fetches a banner's archive and signature through a shared downloader and passes both on to
 * verification and unpacking. install() fills m_info and m_dstDir and requests the two downloads;
 * the answers arrive in onFinishedDownloading(), are told apart by URL and wait in members until
 * both are there. Success and failure alike leave through finish(), which empties the state and so
 * makes the object ready for the next install.
 */
#include "banners/remotebannerinstaller.h"

#include "banners/remotebannerunpacker.h"
#include "banners/remoteqmlcodesecuritychecker.h"
#include "js/appjsplugintools.h"
#include "update/qt/easywwwmemdownloader.h"

#include <QFile>

RemoteBannerInstaller::RemoteBannerInstaller(QSharedPointer<EasyWwwMemDownloader> downloader,
                                             QSharedPointer<RemoteQmlCodeSecurityChecker> checker, QObject* parent,
                                             QByteArray publicKeyPem)
    : QObject(parent),
      m_downloader(std::move(downloader)),
      m_checker(std::move(checker)),
      m_publicKeyPem(std::move(publicKeyPem))
{
    registerRemoteBannerInfoMetaType();
    // Queued also where the downloader shares this thread: it may answer
    // inside download(), before the second request is made.
    if (const auto strong = m_downloader.toStrongRef())
        connect(strong.data(), &EasyWwwMemDownloader::finished, this, &RemoteBannerInstaller::onFinishedDownloading,
                Qt::QueuedConnection);
}

RemoteBannerInstaller::~RemoteBannerInstaller() = default;

void RemoteBannerInstaller::install(RemoteBannerInfo info, QString dstDir)
{
    // A non-empty m_info.id is what marks an install as running, so an info without an id could
    // not be told from idle.
    if (isInstalling() || dstDir.isEmpty() || info.id.isEmpty())
        return;
    m_info = std::move(info);
    m_dstDir = std::move(dstDir);
    const auto downloader = m_downloader.toStrongRef();
    if (!downloader) {
        finish(genericError(1, "remotebannerinstaller,66"));
        return;
    }
    AbstractDownloadSourceInfo archive;
    archive.url = m_info.url;
    downloader->download(archive, ArchiveSizeLimit);
    AbstractDownloadSourceInfo signature;
    signature.url = m_info.signDataUrl;
    downloader->download(signature, SignatureSizeLimit);
}

void RemoteBannerInstaller::onFinishedDownloading(AbstractDownloadSourceInfo source, QByteArray data,
                                                  AbstractError error)
{
    const bool isArchive = source.url == m_info.url;
    const bool isSignature = source.url == m_info.signDataUrl;
    // After one download has failed, finish() has cleared m_info, and the late answer of the other
    // is dropped here while nothing is installing.
    if (!isInstalling() || (!isArchive && !isSignature))
        return;
    if (error.isError()) {
        finish(error);
        return;
    }
    if (data.isEmpty()) {
        finish(genericError(1, "remotebannerinstaller,66"));
        return;
    }
    // One URL for both would otherwise wait for ever.
    if (isArchive && (m_archive.isEmpty() || !isSignature))
        m_archive = std::move(data);
    else
        m_signature = std::move(data);
    // With one URL for both, the first answer fills m_archive and returns here; the second finds
    // it filled and becomes the signature.
    if (m_archive.isEmpty() || m_signature.isEmpty())
        return;
    finish(verifyAndUnpack());
}

AbstractError RemoteBannerInstaller::verifyAndUnpack() const
{
    QByteArray key = m_publicKeyPem;
    if (key.isEmpty()) {
        QFile pubKey(QStringLiteral(":/key.pub.pem"));
        const bool opened = pubKey.open(QFile::ReadOnly);
        Q_ASSERT_X(opened, "RemoteBannerInstaller", "pubKey.open(QFile::ReadOnly)");
        key = opened ? pubKey.readAll() : QByteArray();
    }
    // The signature covers the archive's bytes as downloaded, so it is checked before any entry is
    // read or written.
    if (!verifySha256RsaSignature(m_archive, key, m_signature))
        return AbstractError(9, "GenericError", "remotebannerinstaller,83", "Security check failed");
    const RemoteQmlCodeSecurityChecker fallback;
    return unpackRemoteBanner(m_archive, m_dstDir, m_checker ? *m_checker : fallback);
}

void RemoteBannerInstaller::finish(const AbstractError& error)
{
    // Copies are taken and the members cleared before the signal, so that a directly connected
    // slot may call install() again at once.
    const RemoteBannerInfo info = m_info;
    const QString dstDir = m_dstDir;
    m_info = {};
    m_dstDir.clear();
    m_archive.clear();
    m_signature.clear();
    emit finished(info, dstDir, error);
}
