#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class AppAbstractPluginsManager;

// Which downloads belong to which plug-in: a download belongs to the plug-in
// whose downloads modules include the download's module. Lives in the
// plug-ins manager's thread; the two relations are copied out to any thread.
class PluginsDownloadsTracker : public QObject
{
    Q_OBJECT
public:
    PluginsDownloadsTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                            QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                            QSharedPointer<AppAbstractPluginsManager> pluginsManager, QObject* parent = nullptr);
    ~PluginsDownloadsTracker() override;

    QHash<qint64, QString> pluginOfDownloads() const;
    QHash<QString, QSet<qint64>> downloadsOfPlugins() const;

signals:
    void belongsToPluginChanged(QList<qint64> ids);

private slots:
    void onWasReset();
    void onInfosRemoved(QList<qint64> ids);
    void onDownloadsModulesUuidsChanged(QList<qint64> ids);
    void forgetCachedMisses();

private:
    QString pluginOfModule(const QString& moduleUid);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<AppAbstractPluginsManager> m_pluginsManager;
    QHash<QString, QString> m_pluginOfModule;
    mutable QMutex m_mutex;
    QHash<qint64, QString> m_pluginOfDownload;
    QHash<QString, QSet<qint64>> m_downloadsOfPlugin;
};
