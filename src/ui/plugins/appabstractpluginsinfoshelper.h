#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QWeakPointer>

class AppAbstractPluginsManager;

// A table from plug-in uuid to version that any thread may read; it follows
// the manager's signals in the manager's thread.
class AppAbstractPluginsInfosHelper : public QObject
{
    Q_OBJECT
public:
    // Returns with the table filled, also when the manager lives in another thread.
    explicit AppAbstractPluginsInfosHelper(QWeakPointer<AppAbstractPluginsManager> pluginsManager,
                                           QObject* parent = nullptr);
    ~AppAbstractPluginsInfosHelper() override;

    // Empty for an unknown uuid.
    QString pluginVersion(const QString& uuid) const;
    QStringList pluginsUuids() const;

private slots:
    void reset();
    void onPluginAdded(QString uuid);
    void onPluginChanged(QString uuid);
    void onPluginRemoved(QString uuid);

private:
    QString versionOf(const QString& uuid) const;

    QWeakPointer<AppAbstractPluginsManager> m_pluginsManager;
    mutable QMutex m_mutex;
    QMap<QString, QString> m_versions;
};
