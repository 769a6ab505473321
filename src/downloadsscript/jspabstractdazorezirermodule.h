#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadmodule.h"

#include <QPointer>
#include <QThread>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>
#include <memory>

class AbstractDownloadsNetworkRequestsLogger;
class JsPluginInfo;
class QtDenoManager;
class QtMsJsEngineHost;
class QtMsJsEngineManager;
class QtMsJsParserCachedResults;
class QtPythonManager;

// What a plug-in's media and playlist modules share: its scripts in an engine
// of their own, the engine's verdict on URLs, the runtimes the plug-in may
// launch and the optional request logs.
class JspAbstractDaZorezirerModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    JspAbstractDaZorezirerModule(const QString& uid, std::shared_ptr<JsPluginInfo> pluginInfo, bool batch,
                                 QSharedPointer<QtMsJsParserCachedResults> cachedResults, const QString& tmpRoot,
                                 bool noAllowedPaths, QObject* parent = nullptr);
    ~JspAbstractDaZorezirerModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    QStringList dependsByModules() const override;
    void setPythonManager(QWeakPointer<QtPythonManager> manager) override;
    void setDenoManager(QWeakPointer<QtDenoManager> manager) override;
    bool isPossiblySupportedSource(const AbstractDownload* download) override;
    UsageSettings usageSettings() const override;
    bool overrideUrlPolicy(const QUrl& url) override;
    // "disabled": why the plug-in answers nothing until the next start; empty while it does.
    QVariant getCustomInfo(const QString& id) const override;

    std::shared_ptr<JsPluginInfo> pluginInfo() const { return m_pluginInfo; }
    QSharedPointer<QtMsJsParserCachedResults> cachedResults() const { return m_cachedResults; }
    QString netReqLogPath() const { return m_netReqLogPath; }
    QThread* netReqLogThread() const { return m_netReqLogThread; }
    bool hasPythonManager() const { return !m_pythonMgr.isNull(); }
    bool hasDenoManager() const { return !m_denoMgr.isNull(); }
    // Where the plug-in's scripts keep their temporary files; set at initialisation.
    QString tmpFolder() const { return m_tmpFolder; }
    // The folders outside its own the scripts were granted at initialisation.
    QStringList allowedPaths() const { return m_allowedPaths; }

    // The private folder that holds plug-ins' temporary folders when no root is given.
    static QString defaultTmpRoot();

public slots:
    // "netReqLogPath" and "netReqLogThread", for the next initialisation; from any thread.
    void setCustomOption(const QString& name, const QVariant& value) override;
    void reload() override;

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

    const QString m_uid;
    const std::shared_ptr<JsPluginInfo> m_pluginInfo;
    const bool m_batch;
    const QSharedPointer<QtMsJsParserCachedResults> m_cachedResults;
    QSharedPointer<QtMsJsEngineManager> m_jsEngineMgr;

private slots:
    void onJsEngine(QSharedPointer<QtMsJsEngineHost> jsEngine, AbstractError error);

private:
    void watchEngine();
    void failStart(const AbstractError& error);
    QString makeTmpFolder(AbstractError* error) const;

    const QString m_tmpRoot;
    const bool m_noAllowedPaths;
    QString m_netReqLogPath;
    QPointer<QThread> m_netReqLogThread;
    QSharedPointer<AbstractDownloadsNetworkRequestsLogger> m_netReqLogger;
    QSharedPointer<QtMsJsEngineHost> m_jsEngine;
    QWeakPointer<QtPythonManager> m_pythonMgr;
    QWeakPointer<QtDenoManager> m_denoMgr;
    int m_minIntervalBetweenQueryInfoDownloads = 0;
    QString m_tmpFolder;
    QStringList m_allowedPaths;
    QString m_disabledReason;
};
