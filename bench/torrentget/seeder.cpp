// Seeds a torrent of random data on loopback behind a small HTTP tracker at
// "/announce": torrentseed FOLDER PORT [MIB]. Writes FOLDER/big.torrent.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <cstdio>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "seedmappedreads.h"

// Prepares the data file, builds the torrent around the tracker's address, then serves both the
// tracker and the BitTorrent session until the process ends. The tracker must listen first,
// because its port goes into the torrent. Its reply is built once and names a single peer, this
// session's own listen address. The tracker runs on the Qt event loop, while libtorrent serves the
// data from its own threads.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: torrentseed FOLDER PORT [MIB]\n");
        return 2;
    }
    const QDir folder(args.at(1));
    const quint16 port = quint16(args.at(2).toUInt());
    // The argument counts MiB: the default 1024 gives 1024 * 1024 * 1024 = 1,073,741,824 bytes.
    const qint64 size = (args.size() > 3 ? args.at(3).toLongLong() : 1024) * 1024 * 1024;
    QDir().mkpath(folder.filePath("data"));
    QFile data(folder.filePath("data/big.bin"));
    // A file that already has the right size is kept with whatever it holds, so a sparse one made
    // beforehand works too. A missing file has size 0 and is written.
    if (data.size() != size) {
        if (!data.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(4 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < size; done += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            // The last write is cut to what remains: 5 MiB goes out as 4 MiB and then 1 MiB.
            data.write(block.constData(), qMin<qint64>(block.size(), size - done));
        }
        data.close();
    }

    QTcpServer tracker;
    // Port 0 lets the system pick a free port, read back for the announce URL.
    if (!tracker.listen(QHostAddress::LocalHost, 0))
        return 1;
    const std::string announce = "http://127.0.0.1:" + std::to_string(tracker.serverPort()) + "/announce";
    lt::file_storage fs;
    lt::add_files(fs, folder.filePath("data/big.bin").toStdString());
    lt::create_torrent ct(fs, 1 << 20, lt::create_torrent::v1_only);
    ct.add_tracker(announce);
    // Reads the whole file to hash it. The path is the file's parent folder, since the names in
    // the file storage are relative to it.
    lt::set_piece_hashes(ct, folder.filePath("data").toStdString());
    std::vector<char> buf;
    lt::bencode(std::back_inserter(buf), ct.generate());
    QFile out(folder.filePath("big.torrent"));
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(buf.data(), qint64(buf.size()));
    out.close();

    // The compact peer form: four address bytes and two port bytes in network order, so port 6881
    // adds 1a e1 and the string is 6 bytes long.
    QByteArray peers = QByteArray::fromHex("7f000001");
    const quint16 bePort = qToBigEndian(port);
    peers += QByteArray(reinterpret_cast<const char*>(&bePort), 2);
    const QByteArray body = "d8:intervali1800e5:peers" + QByteArray::number(peers.size()) + ':' + peers + "e";
    QObject::connect(&tracker, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = tracker.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, body] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
                // Closes after the pending reply bytes are written; the disconnected signal then
                // frees the socket.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });

    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:" + std::to_string(port));
    for (auto key : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd, lt::settings_pack::enable_upnp,
                     lt::settings_pack::enable_natpmp})
        pack.set_bool(key, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    lt::session_params params(std::move(pack));
    // Has to be set before the session is constructed, which is when it creates its disk back end.
    params.disk_io_constructor = SeedMappedReads::constructor();
    lt::session session(std::move(params));
    lt::add_torrent_params atp;
    atp.ti = std::make_shared<lt::torrent_info>(lt::span<const char>(buf.data(), long(buf.size())), lt::from_span);
    atp.save_path = folder.filePath("data").toStdString();
    // Announcing would hand the seeder itself as a peer, and a second
    // connection from 127.0.0.1 would then be refused.
    atp.ti->clear_trackers();
    // Every piece had and trusted: seed mode would hash each piece at its first
    // request, in the seeder's disk threads, before a block of it goes out.
    atp.have_pieces.resize(atp.ti->num_pieces(), true);
    atp.flags |= lt::torrent_flags::no_verify_files;
    // Both flags are set by default; without them the torrent starts at once and stays out of the
    // queueing logic.
    atp.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    session.add_torrent(std::move(atp));
    std::printf("seeding %s on 127.0.0.1:%u, tracker %s\n", qPrintable(folder.filePath("big.torrent")), port,
                announce.c_str());
    std::fflush(stdout);
    return app.exec();
}
