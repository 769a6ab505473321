#pragma once

#include "inet/qt/download/manager/downloadconnectionssamples.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsPack;
class QTimer;

// Samples once a second, while downloads run, how many connections each
// running download holds, and answers with its recent peak.
class AbstractDownloadsNetworkConnectionsTracker : public QObject
{
    Q_OBJECT
public:
    // Wall-clock seconds since the epoch.
    using Clock = std::function<qint64()>;

    AbstractDownloadsNetworkConnectionsTracker(QSharedPointer<AbstractDownloadsPack> pack, quint64 samplesCount,
                                               QObject* parent = nullptr);
    ~AbstractDownloadsNetworkConnectionsTracker() override;

    // -1 when the download is not tracked (it does not run).
    int maxConnectionsCount(qint64 id) const;

    void setClock(Clock clock);
    // Tests drive the ticks through its timeout(); it runs only while the pack runs.
    QTimer* timer() const { return m_timer; }

private slots:
    void onDownloadsRunning(bool isRunning);
    void onDownloadsRemoved(QList<qint64> ids);
    void onDownloadRunning(qint64 id, bool running);
    void refresh();

private:
    QSharedPointer<AbstractDownloadsPack> m_pack;
    quint64 m_samplesCount;
    QHash<qint64, DownloadConnectionsSamples> m_samples;
    QTimer* m_timer = nullptr;
    Clock m_clock;
};
