#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractnetworkconsumerswithextrataskspack.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>

// A set of downloads seen as one: commands and settings go to every member,
// questions are answered from the members. It has no record of its own.
class AbstractDownloadsPack : public AbstractDownload
{
    Q_OBJECT
public:
    using DownloadPtr = QSharedPointer<AbstractDownload>;

    explicit AbstractDownloadsPack(qint64 id = 0, QObject* parent = nullptr);
    ~AbstractDownloadsPack() override;

    AbstractNetworkConsumerSettings networkSettings() const override { return m_pack.networkSettings(); }
    NetworkUsageSettings networkUsageSettings() const override { return m_pack.networkUsageSettings(); }
    const QtConnectionsMap& connectionsMap() const override { return m_pack.connectionsMap(); }
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override
    {
        return m_pack.speed(direction, payloadOnly);
    }
    AbstractError lastError() const override { return m_pack.lastError(); }
    QList<QSslError> lastSslErrors() const override { return m_pack.lastSslErrors(); }
    QtSslHost lastUnknownSslHost() const override { return m_pack.lastUnknownSslHost(); }
    QDateTime lastErrorTime() const override { return m_pack.lastErrorTime(); }
    bool isRunning() const override { return m_pack.isRunning(); }

    // One default record shared by every pack; never changes.
    const AbstractDownloadPersistentInfo& info() const override;
    bool setInfo(const AbstractDownloadPersistentInfo&) override { return false; }
    bool updateInfoFields(const AbstractDownloadPersistentInfo&, qint64, BitFlagsUpdateMode) override
    {
        return false;
    }
    QSet<AbstractDownloadDestinationType> supportedDestinations() override { return {}; }
    // True when at least one member took the thread; every member is asked.
    bool setWritersThread(QThread* thread) override;
    void setSettings(const AbstractDownloadSettings& settings) override;
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    quint64 currentTasks() const override;
    // Summed per task over the running members; an unknown total (-1) stays unknown.
    TasksProgress tasksProgress() override;
    bool isQueryingInfo() const override;
    bool isStopping() const override;
    // Options would land in the shared record: a pack keeps none.
    void setOption(quint64, const QVariant&) override {}

    DownloadPtr download(qint64 id) const;
    // Without a reference of its own: for a caller that looks up many
    // downloads and keeps none past its own call.
    AbstractDownload* downloadPointer(qint64 id) const { return static_cast<AbstractDownload*>(m_pack.itemPointer(id)); }
    // By ascending id.
    QList<DownloadPtr> downloads() const;
    QList<qint64> downloadsIds() const { return m_pack.itemsIds(); }
    QSet<qint64> runningDownloadsIds() const { return m_pack.runningItemsIds(); }

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override
    {
        m_pack.setNetworkSettings(settings);
    }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override
    {
        m_pack.setNetworkUsageSettings(settings);
    }
    void clearLastError() override { m_pack.clearLastError(); }
    void doCommand(AbstractDownloadCommand cmd) override;

    void addDownload(AbstractDownloadsPack::DownloadPtr download);
    void removeDownload(qint64 id);
    void addDownloads(QList<AbstractDownloadsPack::DownloadPtr> downloads);
    void removeDownloads(QList<qint64> ids);

signals:
    void downloadsAdded(QList<qint64> ids);
    void beforeDownloadsRemoved(QList<qint64> ids);
    void downloadsRemoved(QList<qint64> ids);
    void downloadRunning(qint64 id, bool running);

private:
    void registerDownload(const DownloadPtr& download, bool doRegister);
    template <class F>
    bool allRunning(F test) const;

    AbstractNetworkConsumersWithExtraTasksPack m_pack;
    AbstractDownloadSettings m_settings;
    bool m_settingsSet = false;
};
