/*
 * Runs a libtorrent session for the torrents registered with it. start() merely keeps the saved
 * state, and the first ensureStarted() builds the session from that state and the options. Later
 * option, identity and proxy changes rebuild the whole settings pack and apply it. Alerts are
 * popped in this object's thread and routed to torrents by handle, or by info hashes once a
 * torrent is removed. A timer requests status updates, which come back as alerts too. stop()
 * detaches the torrents before it destroys the session.
 */
#include "qtltsession.h"

#include "qtapplogstream.h"
#include "qtltwritecache.h"
#include "qtlttorrent.h"

#include <QPointer>
#include <QTcpServer>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/extensions/smart_ban.hpp>
#include <libtorrent/extensions/ut_metadata.hpp>
#include <libtorrent/extensions/ut_pex.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>

namespace {

// Stored as the first byte of the state; data with another first byte is ignored and the session
// starts from defaults.
constexpr char kStateVersion = 1;

bool boolOption(const QVariantHash& options, const char* name, bool fallback)
{
    const auto it = options.constFind(QLatin1String(name));
    return it == options.constEnd() ? fallback : it->toBool();
}

} // namespace

struct QtLtSession::Private
{
    std::unique_ptr<lt::session> session;
};

QtLtSession::QtLtSession(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    m_updatesTimer.setInterval(500);
    connect(&m_updatesTimer, &QTimer::timeout, this, [this] {
        // The reply arrives as a state_update_alert. The piece flag is needed because handleStatus
        // copies the piece bitfield out of it.
        if (d->session && !m_torrents.isEmpty())
            d->session->post_torrent_updates(lt::torrent_handle::query_pieces);
    });
}

QtLtSession::~QtLtSession()
{
    stop();
}

bool QtLtSession::isStarted() const
{
    return bool(d->session);
}

lt::session* QtLtSession::ltSession() const
{
    return d->session.get();
}

void QtLtSession::start(const QByteArray& state)
{
    // A second start is ignored together with its state until stop() has been called.
    if (m_ready)
        return;
    m_ready = true;
    m_pendingState = state;
}

bool QtLtSession::ensureStarted()
{
    // Without an earlier start() nothing is created and the answer is false.
    if (m_ready && !d->session)
        startLtSession();
    return isStarted();
}

void QtLtSession::startLtSession()
{
    lt::session_params params;
    const QByteArray& state = m_pendingState;
    // There must be at least one byte of content after the version byte.
    if (state.size() > 1 && state.at(0) == kStateVersion) {
        try {
            lt::error_code ec;
            // The decoded node points into this buffer, so the buffer has to live until
            // read_session_params is done.
            const QByteArray body = state.mid(1);
            lt::bdecode_node node = lt::bdecode({body.constData(), body.size()}, ec);
            if (!ec)
                params = lt::read_session_params(node, lt::session::save_dht_state);
            else
                OMX_LOG_DEFAULT << "[QtLtSession]: module state ignored: " << QString::fromStdString(ec.message());
        } catch (const std::exception& e) {
            OMX_LOG_DEFAULT << "[QtLtSession]: module state ignored: " << e.what();
            // Back to defaults, so that nothing half read from the state reaches the session.
            params = lt::session_params();
        }
    }
    // Settings go in before the session exists, so it never listens or
    // announces anywhere the options forbid; peer exchange is an extension
    // that can only be left out at creation.
    params.settings = settings();
    // Default parameters already bring the metadata, smart ban and peer exchange plugins. They are
    // cleared so that the ones added below are not doubled and peer exchange depends on its
    // option. Changing that option later has no effect on a running session.
    params.extensions.clear();
    // The disk back end is made together with the session, so its constructor has to be in the
    // parameters by now.
    params.disk_io_constructor = QtLtWriteCache::constructor();
    d->session = std::make_unique<lt::session>(std::move(params));
    d->session->add_extension(&lt::create_ut_metadata_plugin);
    d->session->add_extension(&lt::create_smart_ban_plugin);
    if (boolOption(m_options, "btEnablePex", true))
        d->session->add_extension(&lt::create_ut_pex_plugin);
    QPointer<QtLtSession> self(this);
    d->session->set_alert_notify([self] {
        // Called from a libtorrent thread.
        QMetaObject::invokeMethod(self.data(), [self] { if (self) self->processAlerts(); }, Qt::QueuedConnection);
    });
    // From here on state() reads from the running session, so the kept copy is no longer needed.
    m_pendingState.clear();
    m_updatesTimer.start();
}

void QtLtSession::stop()
{
    // Cleared first, so that ensureStarted() cannot build a new session from a slot called during
    // the shutdown.
    m_ready = false;
    if (!d->session)
        return;
    m_updatesTimer.stop();
    d->session->set_alert_notify([] {});
    // The torrents drop their handles while the session still exists. The list is then cleared
    // directly, so lastTorrentLeft is not emitted for a stop.
    for (QtLtTorrent* torrent : std::as_const(m_torrents))
        torrent->forgetSession();
    m_torrents.clear();
    // Destroying a libtorrent session can block while it tells the trackers that its torrents have
    // stopped.
    d->session.reset();
    if (m_listenPort) {
        m_listenPort = 0;
        emit listenPortChanged(0);
    }
}

void QtLtSession::setOption(const QString& name, const QVariant& value)
{
    m_options.insert(name, value);
    // Updated before the settings are applied, because the alert mask in settings() depends on it.
    if (name == QLatin1String("btLogLtAlerts"))
        m_logAlerts = value.toBool();
    if (d->session)
        applySettings();
}

void QtLtSession::setIdentity(const QString& userAgent, const QString& clientTag)
{
    m_userAgent = userAgent;
    m_clientTag = clientTag;
    if (d->session)
        applySettings();
}

void QtLtSession::setProxy(const QNetworkProxy& proxy)
{
    m_proxy = proxy;
    if (d->session)
        applySettings();
}

QStringList QtLtSession::trackerList() const
{
    return m_options.value(QStringLiteral("btTrackerList")).toStringList();
}

// Has to be called before stop(), after which it returns an empty array. With a session it is the
// version byte followed by the encoded DHT state; before the session exists it is what start() was
// given.
QByteArray QtLtSession::state() const
{
    if (!d->session)
        return m_ready ? m_pendingState : QByteArray();
    // The DHT part is enough, as settings are rebuilt from the options at the next start.
    const std::vector<char> buf =
        lt::write_session_params_buf(d->session->session_state(lt::session::save_dht_state), lt::session::save_dht_state);
    return QByteArray(1, kStateVersion) + QByteArray(buf.data(), qsizetype(buf.size()));
}

// Needs a running session; the callers check for one.
void QtLtSession::applySettings()
{
    d->session->apply_settings(settings());
}

// Builds the pack from the stored options, identity and proxy and not from the last change, so the
// setters may be called in any order, before or after the session starts.
lt::settings_pack QtLtSession::settings() const
{
    lt::settings_pack pack;
    quint32 port = m_options.value(QStringLiteral("btSessionPort")).toUInt();
    if (port == 0) {
        // One free port for every interface, kept while the module runs;
        // libtorrent would give each interface a port of its own.
        if (m_chosenPort == 0) {
            // Listening on port 0 makes the system pick a free port, and the probe releases it at
            // the end of this block so that libtorrent can bind it. If the probe fails the port
            // stays 0 and the next call tries again. A port once found is also kept across stop()
            // and a new start().
            QTcpServer probe;
            if (probe.listen(QHostAddress::Any, 0))
                m_chosenPort = probe.serverPort();
        }
        port = m_chosenPort;
    }
    pack.set_str(lt::settings_pack::listen_interfaces,
                 QStringLiteral("0.0.0.0:%1,[::]:%1").arg(port).toStdString());
    pack.set_bool(lt::settings_pack::enable_dht, boolOption(m_options, "btEnableDht", true));
    pack.set_bool(lt::settings_pack::enable_lsd, boolOption(m_options, "btEnableLsd", true));
    const bool forwarding = boolOption(m_options, "btEnablePortForwarding", true);
    pack.set_bool(lt::settings_pack::enable_upnp, forwarding);
    pack.set_bool(lt::settings_pack::enable_natpmp, forwarding);
    // libtorrent dials a peer over uTP first and over TCP only once that has
    // timed out, seconds for each peer that speaks TCP only (aria2c, many
    // seedboxes). Dialled peers get TCP, which every client speaks; peers that
    // reach this session over uTP keep it.
    const bool utp = boolOption(m_options, "btEnableUtp", true);
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, utp);
    int policy = lt::settings_pack::pe_enabled;
    // An unset option reads as 0 and, like other unknown values, leaves encryption enabled but not
    // required.
    switch (m_options.value(QStringLiteral("btEncryptionPolicy")).toInt()) {
    case 1:
        policy = lt::settings_pack::pe_disabled;
        break;
    case 2:
        policy = lt::settings_pack::pe_forced;
        break;
    default:
        break;
    }
    pack.set_int(lt::settings_pack::out_enc_policy, policy);
    pack.set_int(lt::settings_pack::in_enc_policy, policy);
    // An empty user agent is left out of the pack, so libtorrent keeps the one it has.
    if (!m_userAgent.isEmpty())
        pack.set_str(lt::settings_pack::user_agent, m_userAgent.toStdString());
    // Two characters name the client and the rest is read as its major version: "AB4" gives "AB"
    // and 4, hence a peer id prefix of "-AB4000-". Shorter tags have no version and are skipped.
    if (m_clientTag.size() >= 3) {
        const int major = m_clientTag.mid(2).toInt();
        pack.set_str(lt::settings_pack::peer_fingerprint,
                     lt::generate_fingerprint(m_clientTag.left(2).toStdString(), major));
    }
    // libtorrent has separate proxy types for use with and without a login, and a user name
    // decides which one is taken.
    const bool withLogin = !m_proxy.user().isEmpty();
    int proxyType = lt::settings_pack::none;
    switch (m_proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        proxyType = withLogin ? lt::settings_pack::http_pw : lt::settings_pack::http;
        break;
    case QNetworkProxy::Socks5Proxy:
        proxyType = withLogin ? lt::settings_pack::socks5_pw : lt::settings_pack::socks5;
        break;
    default:
        break;
    }
    // A proxy without host or port counts as none. That type has the value 0, so the tests below
    // also blank the host, port and login, which clears an earlier proxy from a running session.
    if (m_proxy.hostName().isEmpty() || m_proxy.port() == 0)
        proxyType = lt::settings_pack::none;
    pack.set_int(lt::settings_pack::proxy_type, proxyType);
    pack.set_str(lt::settings_pack::proxy_hostname, proxyType ? m_proxy.hostName().toStdString() : std::string());
    pack.set_int(lt::settings_pack::proxy_port, proxyType ? m_proxy.port() : 0);
    pack.set_str(lt::settings_pack::proxy_username, proxyType ? m_proxy.user().toStdString() : std::string());
    pack.set_str(lt::settings_pack::proxy_password, proxyType ? m_proxy.password().toStdString() : std::string());
    // Names are resolved by the proxy, so a tracker's host is never looked up here.
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    pack.set_bool(lt::settings_pack::proxy_peer_connections, boolOption(m_options, "btProxyPeerConnections", false));
    // dispatch() and handleAlert() live on these categories: finished and listen alerts belong to
    // status, rename and cache flush alerts to storage, and peer connections to connect. Logging
    // widens the mask to everything.
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::error | lt::alert_category::status |
                                                    lt::alert_category::storage | lt::alert_category::port_mapping |
                                                    lt::alert_category::connect |
                                                    (m_logAlerts ? lt::alert_category::all : lt::alert_category_t{}));
    return pack;
}

void QtLtSession::registerTorrent(QtLtTorrent* torrent)
{
    if (!m_torrents.contains(torrent))
        m_torrents.append(torrent);
}

void QtLtSession::unregisterTorrent(QtLtTorrent* torrent)
{
    // The signal is tied to a removal that empties the list. A torrent that unregisters twice, on
    // its removal alert and again in its destructor, therefore does not raise it a second time.
    if (m_torrents.removeOne(torrent) && m_torrents.isEmpty())
        emit lastTorrentLeft();
}

void QtLtSession::processAlerts()
{
    if (!d->session)
        return;
    std::vector<lt::alert*> alerts;
    // This takes the whole queue, and libtorrent notifies again only when an empty queue gets an
    // alert, so the full batch is handled here. The alerts belong to the session and last until
    // the next pop.
    d->session->pop_alerts(&alerts);
    for (lt::alert* alert : alerts) {
        if (m_logAlerts)
            OMX_LOG_DEFAULT << "[QtLtSession]: " << QString::fromStdString(alert->message());
        dispatch(alert);
        // A slot reached through dispatch() may have called stop(), which frees the remaining
        // alerts with the session.
        if (!d->session)
            return;
    }
}

void QtLtSession::dispatch(lt::alert* alert)
{
    if (auto* a = lt::alert_cast<lt::listen_succeeded_alert>(alert)) {
        // Several sockets report success, one per address and protocol. Taking just TCP over IPv4
        // gives one port to announce, and the comparison avoids repeated signals.
        if (a->socket_type == lt::socket_type_t::tcp && a->address.is_v4() && a->port != m_listenPort) {
            m_listenPort = a->port;
            emit listenPortChanged(m_listenPort);
        }
        return;
    }
    if (auto* a = lt::alert_cast<lt::listen_failed_alert>(alert)) {
        emit sessionErrorOccurred(QString::fromStdString(a->message()));
        return;
    }
    if (auto* a = lt::alert_cast<lt::state_update_alert>(alert)) {
        // The loop runs over a copy of the list, because handleStatus emits signals whose slots
        // may register or unregister torrents.
        for (const lt::torrent_status& st : a->status)
            for (QtLtTorrent* torrent : m_torrents.toList())
                if (torrent->owns(st.handle))
                    torrent->handleStatus(st);
        return;
    }
    // Tested before the general torrent case, which this alert would match too. Its handle may no
    // longer be valid, so the owner is found by the info hashes kept since add().
    if (auto* a = lt::alert_cast<lt::torrent_removed_alert>(alert)) {
        for (QtLtTorrent* torrent : m_torrents.toList())
            if (torrent->ownsRemoved(a->info_hashes))
                torrent->handleAlert(alert);
        return;
    }
    // torrent_alert is a base class without an alert type of its own, so alert_cast cannot match
    // it and a dynamic_cast is needed.
    if (auto* a = dynamic_cast<lt::torrent_alert*>(alert)) {
        for (QtLtTorrent* torrent : m_torrents.toList())
            if (torrent->owns(a->handle))
                torrent->handleAlert(alert);
    }
}
