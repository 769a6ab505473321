#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include "app/qt/abstracterror.h"
#include "banners/remotebannerinfo.h"

class AppMiscData;
class QtAppConfigBase;
class RemoteBannerInstaller;

// Keeps at most one remote banner in the local data folder's "banner":
// an announced banner is unpacked into "tmp_banner" and moved into place,
// and switching remote banners off removes it.
class RemoteBannersManager : public QObject
{
    Q_OBJECT
public:
    RemoteBannersManager(QSharedPointer<AppMiscData> miscData, QSharedPointer<RemoteBannerInstaller> installer,
                         QSharedPointer<QtAppConfigBase> config, QObject* parent = nullptr);
    ~RemoteBannersManager() override;

    bool isEnabled() const { return m_enabled; }
    QString installedBannerId() const;
    // The same URL whether or not a banner is installed.
    QUrl installedBannerUrl() const;

signals:
    void bannerInstalled();
    void bannerRemoved();

public slots:
    void setEnabled(bool enabled);
    void installBanner(RemoteBannerInfo info);

private slots:
    void onBannerInstallFinished(RemoteBannerInfo info, QString dstDir, AbstractError error);

private:
    QString bannerPath() const;
    QString tmpBannerPath() const;

    QSharedPointer<AppMiscData> m_miscData;
    QSharedPointer<RemoteBannerInstaller> m_installer;
    QSharedPointer<QtAppConfigBase> m_config;
    bool m_enabled = false;
};
