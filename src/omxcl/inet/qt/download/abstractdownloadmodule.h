#pragma once

#include "app/qt/qtabstractcomplexmodule.h"
#include "inet/qt/download/abstractdownloadtypes.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWeakPointer>
#include <memory>

class AbstractDownload;
class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class AbstractNetworkCookiesProvider;
class QtAppSystemDefaultUserAgentManager;
class QtAppSystemDefaultWebBrowserManager;
class QtCloneableObject;
class QtDenoManager;
class QtFfmpegAvMerger;
class QtFfmpegManager;
class QtPythonManager;
class ShortBlobUrlsManager;

// A library of another party that a module uses, shown to the user.
struct ThirdPartyLibInfo
{
    QString displayName;
    QString displayVersion;
    QUrl url;
    QString licenseDisplayName;
    QUrl licenseUrl;
    int kind = 0;
};

// Teaches the engine one kind of resource: which URLs and downloads it
// supports, with which priority, and how its downloads are made. The engine
// hands it its services before it starts it; weak ones are checked before use.
class AbstractDownloadModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    struct UsageSettings
    {
        // Milliseconds between the starts of two information queries; 0 or less: none.
        int minIntervalBetweenQueryInfoDownloads = 0;
    };

    explicit AbstractDownloadModule(QObject* parent = nullptr);
    ~AbstractDownloadModule() override;

    virtual QString uniqueId() = 0;
    // A download of another module whose information query has finished.
    virtual bool supportedSource(const AbstractDownload* download) const;
    virtual bool supportedSource(const QUrl& url) const = 0;
    virtual int supportedSourceCheckPriority();
    virtual QString sourceDescription(const QUrl& url);
    virtual AbstractDownloadType sourceType(const QUrl& url);
    // Its record is set afterwards with setInfo; null when none can be made.
    virtual std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) = 0;
    virtual QByteArray state() const;
    virtual void setDownloadsFactory(QWeakPointer<AbstractDownloadsSimpleFactory> factory);
    virtual void setNetworkCookiesProvider(QWeakPointer<AbstractNetworkCookiesProvider> provider);
    virtual void setFfmpegManager(QWeakPointer<QtFfmpegManager> manager);
    virtual void setAvMerger(const QWeakPointer<QtFfmpegAvMerger>& merger);
    virtual void setShortBlobUrlsManager(const QSharedPointer<ShortBlobUrlsManager>& manager);
    virtual QList<ThirdPartyLibInfo> thirdPartyLibsInfos() const;
    // Uids of modules that must be loaded before this one.
    virtual QStringList dependsByModules() const;
    virtual void setPythonManager(QWeakPointer<QtPythonManager> manager);
    virtual void setDenoManager(QWeakPointer<QtDenoManager> manager);
    virtual bool isPossiblySupportedSource(const AbstractDownload* download);
    virtual UsageSettings usageSettings() const;
    // The module handles the URL itself, so no add-on is asked for.
    virtual bool overrideUrlPolicy(const QUrl& url);
    virtual QVariant getCustomInfo(const QString& id) const;

    void setNac(QSharedPointer<AbstractNetworkAccessChief> nac);
    void setSystemDefaultUserAgent(const QWeakPointer<QtAppSystemDefaultUserAgentManager>& manager);
    void setSystemDefaultWebBrowser(const QWeakPointer<QtAppSystemDefaultWebBrowserManager>& manager);
    void setApp(QWeakPointer<QtCloneableObject> app);

public slots:
    virtual void setCustomOption(const QString& name, const QVariant& value);
    virtual void reload();

signals:
    void stateChanged();
    void customInfoChanged(QString id);

protected:
    QSharedPointer<AbstractNetworkAccessChief> m_nac;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QWeakPointer<AbstractNetworkCookiesProvider> m_networkCookiesProvider;
    QSharedPointer<ShortBlobUrlsManager> m_shortBlobUrlsManager;
    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QWeakPointer<QtFfmpegAvMerger> m_avMerger;
    QWeakPointer<QtAppSystemDefaultUserAgentManager> m_systemDefaultUserAgent;
    QWeakPointer<QtAppSystemDefaultWebBrowserManager> m_systemDefaultWebBrowser;
    QWeakPointer<QtCloneableObject> m_app;
};
