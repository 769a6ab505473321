/*
 * Exposes two total speeds as read-only properties, refreshed by the slot that listens to the
 * stats keeper.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsStatsKeeper;

// The total payload speeds of all downloads; 0 until the keeper first reports.
class AbstractUiDownloadsStats : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong totalDownloadSpeed READ totalDownloadSpeed NOTIFY totalDownloadSpeedChanged)
    Q_PROPERTY(qlonglong totalUploadSpeed READ totalUploadSpeed NOTIFY totalUploadSpeedChanged)

public:
    AbstractUiDownloadsStats(QSharedPointer<AbstractDownloadsStatsKeeper> statsKeeper, QObject* parent = nullptr);
    ~AbstractUiDownloadsStats() override;

    // Returns the stored copy, so a read does not query the keeper.
    qlonglong totalDownloadSpeed() const { return m_totalDownloadSpeed; }
    qlonglong totalUploadSpeed() const { return m_totalUploadSpeed; }

signals:
    void totalDownloadSpeedChanged();
    void totalUploadSpeedChanged();

protected slots:
    void onStatsChanged();

private:
    QSharedPointer<AbstractDownloadsStatsKeeper> m_statsKeeper;
    // Starting at zero also means that a first report of zero speed emits no signal.
    qint64 m_totalDownloadSpeed = 0;
    qint64 m_totalUploadSpeed = 0;
};
