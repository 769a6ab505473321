#pragma once

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QString>

#include "app/qt/abstracterror.h"
#include "banners/remotebannerinfo.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

class EasyWwwMemDownloader;
class RemoteQmlCodeSecurityChecker;

// Downloads a banner archive and its signature, verifies the signature,
// checks the code inside and unpacks the archive into a folder. One banner
// at a time; every accepted install ends with one finished.
class RemoteBannerInstaller : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ArchiveSizeLimit = 10 * 1024 * 1024;
    static constexpr qint64 SignatureSizeLimit = 3072;

    // An empty key means the built-in ":/key.pub.pem".
    RemoteBannerInstaller(QSharedPointer<EasyWwwMemDownloader> downloader,
                          QSharedPointer<RemoteQmlCodeSecurityChecker> checker, QObject* parent = nullptr,
                          QByteArray publicKeyPem = {});
    ~RemoteBannerInstaller() override;

    bool isInstalling() const { return !m_info.id.isEmpty(); }

public slots:
    void install(RemoteBannerInfo info, QString dstDir);

signals:
    void finished(RemoteBannerInfo info, QString dstDir, AbstractError error);

private slots:
    void onFinishedDownloading(AbstractDownloadSourceInfo source, QByteArray data, AbstractError error);

private:
    AbstractError verifyAndUnpack() const;
    void finish(const AbstractError& error);

    // Weak: the downloader belongs to the downloads modules, in their thread,
    // and must not outlive them through a banner object.
    QWeakPointer<EasyWwwMemDownloader> m_downloader;
    QSharedPointer<RemoteQmlCodeSecurityChecker> m_checker;
    QByteArray m_publicKeyPem;
    RemoteBannerInfo m_info;
    QString m_dstDir;
    QByteArray m_archive;
    QByteArray m_signature;
};
