#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWeakPointer>
#include <functional>

class AbstractDownloadsModulesTools;
class QtFfmpegManager;

// The libraries the program uses, for the "About" dialog: Qt, OpenSSL when
// TLS is loaded, FFmpeg when installed, then what every loaded downloads
// module declares. Built once, on first use, from any thread. The sort key
// is the entry's `kind`.
class AppThirdPartyLibsInfos : public QObject
{
    Q_OBJECT
public:
    // Gives the TLS library's version text; empty when there is no TLS.
    using TlsVersionSource = std::function<QString()>;

    AppThirdPartyLibsInfos(QWeakPointer<QtFfmpegManager> ffmpegManager,
                           QWeakPointer<AbstractDownloadsModulesTools> modulesTools, QObject* parent = nullptr);
    ~AppThirdPartyLibsInfos() override;

    void setTlsVersionSource(TlsVersionSource source);

    const QList<ThirdPartyLibInfo>& infos();

    // "OpenSSL 3.0.11 19 Sep 2023" shows as "3.0.11"; other texts unchanged.
    static QString displayedTlsVersion(const QString& versionText);

private:
    void build();

    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QWeakPointer<AbstractDownloadsModulesTools> m_modulesTools;
    TlsVersionSource m_tlsVersionSource;
    QMutex m_mutex;
    QList<ThirdPartyLibInfo> m_infos;
};
