#pragma once

#include <QByteArray>
#include <QMutex>
#include <QNetworkProxy>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantHash>
#include <memory>

namespace libtorrent {
struct alert;
struct session;
struct settings_pack;
}
namespace lt = libtorrent;

class QtLtTorrent;

// The module's one libtorrent session. Alerts are read in this object's
// thread: libtorrent's notify callback only posts a queued call here.
class QtLtSession : public QObject
{
    Q_OBJECT
public:
    explicit QtLtSession(QObject* parent = nullptr);
    ~QtLtSession() override;

    // Ready for torrents: the libtorrent session, with its threads, sockets
    // and buffers, starts with the first one (ensureStarted). `state` is what
    // state() gave earlier; one that does not parse is ignored.
    void start(const QByteArray& state);
    // True once the libtorrent session runs; false when not started or stopped.
    bool ensureStarted();
    void stop();
    bool isStarted() const;

    // The module's "bt…" options; applied at once when started.
    void setOption(const QString& name, const QVariant& value);
    QVariant option(const QString& name) const { return m_options.value(name); }
    void setIdentity(const QString& userAgent, const QString& clientTag);
    // Trackers go through it; peers and web seeds (libtorrent keeps them
    // together) only with "btProxyPeerConnections".
    void setProxy(const QNetworkProxy& proxy);
    QStringList trackerList() const;
    // The kept state until the libtorrent session runs.
    QByteArray state() const;
    int listenPort() const { return m_listenPort; }

    lt::session* ltSession() const;
    void registerTorrent(QtLtTorrent* torrent);
    void unregisterTorrent(QtLtTorrent* torrent);
    int torrentsCount() const { return int(m_torrents.size()); }

signals:
    void listenPortChanged(int port);
    void sessionErrorOccurred(QString text);
    void lastTorrentLeft();

private:
    void startLtSession();
    void processAlerts();
    void dispatch(lt::alert* alert);
    void applySettings();
    lt::settings_pack settings() const;

    struct Private;
    std::unique_ptr<Private> d;
    QVariantHash m_options;
    QString m_userAgent;
    QString m_clientTag;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    QList<QtLtTorrent*> m_torrents;
    QByteArray m_pendingState;
    bool m_ready = false;
    QTimer m_updatesTimer;
    int m_listenPort = 0;
    mutable quint16 m_chosenPort = 0;
    bool m_logAlerts = false;
};
