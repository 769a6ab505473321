/*
 * Gives a test a libtorrent session that uploads folders to other sessions on the same machine.
 * The settings pack binds it to loopback, the constructor waits until it listens, and seed() then
 * adds a torrent together with the folder that holds its files. With discovery off, the test
 * itself must pass port() on to the downloader, through a tracker's answer or as a known peer.
 */
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>

#include <memory>

// A session that stays on 127.0.0.1: no DHT, local discovery or port mapping,
// and every peer may share the one address.
inline lt::settings_pack btLoopbackPack()
{
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    for (auto key : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd, lt::settings_pack::enable_upnp,
                     lt::settings_pack::enable_natpmp})
        pack.set_bool(key, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::error);
    return pack;
}

// A loopback seeder: its own session on 127.0.0.1 that serves one folder, as another user's client would.
class BtTestSeeder
{
public:
    BtTestSeeder() : session(std::make_unique<lt::session>(lt::session_params(btLoopbackPack())))
    {
        QElapsedTimer t;
        t.start();
        // listen_port() is 0 until the session's own thread has opened the socket. After ten
        // seconds the loop gives up, and port() can then still be 0.
        while (session->listen_port() == 0 && t.elapsed() < 10000)
            QTest::qWait(10);
    }
    ~BtTestSeeder() { session->abort(); }

    lt::torrent_handle seed(const QByteArray& torrent, const QString& folder, int uploadLimit = 0)
    {
        lt::add_torrent_params atp;
        atp.ti = std::make_shared<lt::torrent_info>(lt::span<const char>(torrent.constData(), torrent.size()),
                                                    lt::from_span);
        atp.save_path = folder.toStdString();
        atp.ti->clear_trackers();
        // seed_mode takes the files as complete without hashing them first, so uploading can start
        // at once.
        atp.flags |= lt::torrent_flags::seed_mode;
        atp.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
        atp.upload_limit = uploadLimit;
        return session->add_torrent(std::move(atp));
    }
    int port() const { return session->listen_port(); }

    std::unique_ptr<lt::session> session;
};
