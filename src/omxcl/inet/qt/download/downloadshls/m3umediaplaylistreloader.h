#pragma once

#include "app/qt/abstracterror.h"
#include "extendedm3u.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QWeakPointer>

#include <functional>

class AbstractDownload;
class AbstractDownloadsSimpleFactory;
class AbstractDownloadsSpeedMeter;
class M3UReloadTimer;

// Fetches a live media playlist again at the pace a client owes the server,
// until it brings something new, and checks that it continues the old one.
class M3UMediaPlaylistReloader : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    M3UMediaPlaylistReloader(const QStringList& originatorsNamesChain, const AbstractDownloadSourceInfo& source,
                             const QSharedPointer<ExtendedM3U>& playlist,
                             const QSharedPointer<ExtendedM3U>& masterPlaylist,
                             const QWeakPointer<AbstractDownloadsSimpleFactory>& downloadsFactory,
                             const QSharedPointer<AbstractDownloadsSpeedMeter>& speedMeter,
                             const QDateTime& lastReloadTime, QObject* parent = nullptr);
    ~M3UMediaPlaylistReloader() override;

    // Tests pace it on their own clock; the timer becomes the reloader's child.
    void setClock(Clock clock);
    void setTimer(M3UReloadTimer* timer);
    // Sent with every fetch: some servers answer only the agent that fetched the stream's first playlist.
    void setUserAgent(const QString& userAgent) { m_userAgent = userAgent; }

    bool isRunning() const { return m_running; }
    AbstractError lastError() const { return m_lastError; }
    QSharedPointer<ExtendedM3U> playlist() const { return m_playlist; }
    QString playlistText() const { return m_playlistText; }
    QtConnectionsMap connectionsMap() const;

    static bool isPlaylistReloadable(const ExtendedM3U* playlist);
    // Whether `next` continues `current`; `unchanged` tells whether it brought nothing new.
    static AbstractError checkContinuation(const ExtendedM3U& current, const ExtendedM3U& next, bool* unchanged);
    // The wait before the next fetch, from the target duration.
    static qint64 reloadInterval(const ExtendedM3U& playlist, bool unchanged);

public slots:
    void reload();
    void abort();

signals:
    void running(bool isRunning);
    void connectionsMapChangedDelta(QtConnectionsMap delta);

private slots:
    void onDownloadRunning(bool isRunning);
    void onTimer();

private:
    void schedule();
    void fetch();
    void processFetched(const QByteArray& bytes);
    void finishRun(const AbstractError& error);
    void removeDownload();

    QStringList m_originatorsNamesChain;
    AbstractDownloadSourceInfo m_source;
    QSharedPointer<ExtendedM3U> m_playlist;
    QSharedPointer<ExtendedM3U> m_masterPlaylist;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QSharedPointer<AbstractDownloadsSpeedMeter> m_speedMeter;
    QDateTime m_lastReloadTime;
    bool m_unchanged = false;
    bool m_running = false;
    AbstractError m_lastError;
    AbstractDownload* m_playlistDownload = nullptr;
    M3UReloadTimer* m_timer = nullptr;
    Clock m_clock;
    QString m_playlistText;
    bool m_abortRequested = false;
    bool m_finishing = false;
    QString m_userAgent;
};
