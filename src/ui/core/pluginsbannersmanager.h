#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <functional>

class AbstractDownloadsTracker;
class AppMiscData;
class PluginsDownloadsTracker;

// Decides when to ask the user to recommend an add-on: a download of it is
// running, five of its downloads have finished, and no add-on's banner was
// shown in the last three calendar days. Lives in the main thread.
class PluginsBannersManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int MinFinishedDownloads = 5;
    static constexpr int MinDaysBetweenBanners = 3;

    using Clock = std::function<QDateTime()>;

    PluginsBannersManager(QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                          QSharedPointer<PluginsDownloadsTracker> pluginsDownloadsTracker,
                          QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr, Clock clock = {});
    ~PluginsBannersManager() override;

    QString pendingPluginUuid() const { return m_pendingUuid; }

signals:
    void needToShowBanner(QString pluginUuid);

public slots:
    void bannerIsShown(QString pluginUuid);
    void bannerIsClosed(QString pluginUuid, bool neverShowAgain);

private slots:
    void onDownloadRunning(qlonglong id, bool isRunning);
    void onBelongsToPluginChanged(QList<qint64> ids);

private:
    struct State
    {
        QDateTime lastTimeShown;
        bool neverShowAgain = false;
    };

    void load();
    void save() const;
    void considerDownload(qint64 id);
    void considerPlugin(const QString& uuid);
    QDateTime now() const;

    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<PluginsDownloadsTracker> m_pluginsDownloadsTracker;
    QSharedPointer<AppMiscData> m_miscData;
    Clock m_clock;
    QMap<QString, State> m_states;
    QString m_pendingUuid;
};
