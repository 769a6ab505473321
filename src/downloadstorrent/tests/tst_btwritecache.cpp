#include "bttestseeder.h"
#include "qtltwritecache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <csignal>
#include <sys/resource.h>

namespace {

lt::settings_pack pwcLoopbackPack()
{
    lt::settings_pack pack = btLoopbackPack();
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_int(lt::settings_pack::alert_mask,
                 lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage);
    return pack;
}

std::unique_ptr<lt::session> pwcSession(std::int64_t cacheCapacity)
{
    lt::session_params params(pwcLoopbackPack());
    if (cacheCapacity > 0)
        params.disk_io_constructor = QtLtWriteCache::constructor(cacheCapacity);
    auto s = std::make_unique<lt::session>(std::move(params));
    QElapsedTimer t;
    t.start();
    while (s->listen_port() == 0 && t.elapsed() < 10000)
        QTest::qWait(10);
    return s;
}

// Two files that share a piece, and a tail piece shorter than the others.
struct PwcContent
{
    QTemporaryDir dir;
    QList<QPair<QString, QByteArray>> files;
    std::shared_ptr<lt::torrent_info> info;

    PwcContent(int pieceSize, qint64 firstSize, qint64 secondSize)
    {
        QDir().mkpath(dir.filePath("c"));
        for (const auto& [name, size] : {qMakePair(QStringLiteral("c/one.bin"), firstSize),
                                         qMakePair(QStringLiteral("c/two.bin"), secondSize)}) {
            QByteArray data(size, Qt::Uninitialized);
            QRandomGenerator gen{quint32(size)};
            gen.fillRange(reinterpret_cast<quint32*>(data.data()), int(size / 4));
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(data);
            files.append({name, data});
        }
        lt::file_storage fs;
        lt::add_files(fs, dir.filePath("c").toStdString());
        lt::create_torrent ct(fs, pieceSize, lt::create_torrent::v1_only);
        lt::set_piece_hashes(ct, dir.path().toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        info = std::make_shared<lt::torrent_info>(lt::span<const char>(buf.data(), long(buf.size())), lt::from_span);
    }
};

lt::torrent_handle pwcAdd(lt::session& s, const PwcContent& c, const QString& path, bool seed, int peerPort = 0)
{
    lt::add_torrent_params atp;
    atp.ti = std::make_shared<lt::torrent_info>(*c.info);
    atp.save_path = path.toStdString();
    atp.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    if (seed)
        atp.flags |= lt::torrent_flags::seed_mode;
    if (peerPort)
        atp.peers.push_back({boost::asio::ip::make_address("127.0.0.1"), quint16(peerPort)});
    return s.add_torrent(std::move(atp));
}

// Pops alerts until one of type A comes (true) or an error alert (false).
template <class A>
bool pwcWaitFor(lt::session& s, QString* error, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        s.wait_for_alert(std::chrono::milliseconds(100));
        std::vector<lt::alert*> alerts;
        s.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (lt::alert_cast<A>(a))
                return true;
            if (lt::alert_cast<lt::file_error_alert>(a) || lt::alert_cast<lt::torrent_error_alert>(a) ||
                lt::alert_cast<lt::hash_failed_alert>(a)) {
                *error = QString::fromStdString(a->message());
                return false;
            }
        }
    }
    *error = QStringLiteral("timed out");
    return false;
}

bool pwcSameFiles(const PwcContent& c, const QString& folder)
{
    for (const auto& [name, data] : c.files) {
        QFile f(folder + "/" + name);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != data)
            return false;
    }
    return true;
}

} // namespace

class TestBtWriteCache : public QObject
{
    Q_OBJECT
private slots:
    // Whole pieces hashed from memory, and a cache smaller than one piece that
    // writes pieces as far as they came and lets the file back end hash them;
    // then a third session fetches everything back from the cached one.
    // Whole pieces go past the page cache on a disk and not on tmpfs; both give the same files.
    void downloadsAndSeedsWithinItsBound_data()
    {
        QTest::addColumn<qint64>("capacity");
        QTest::addColumn<int>("pieceSize");
        QTest::addColumn<QString>("folder");
        // Half pieces of the second file, which starts off the page alignment.
        QTest::addColumn<int>("secondHalves");
        const QList<QPair<QString, QString>> folders{{"disk", QDir::tempPath()}, {"tmpfs", "/dev/shm"}};
        for (const auto& [name, folder] : folders) {
            const auto row = [&](const char* what) -> QTestData& { return QTest::newRow(qPrintable(name + ": " + what)); };
            row("whole pieces") << qint64(QtLtWriteCache::DefaultCapacity) << 64 * 1024 << folder << 3;
            row("smaller than a piece") << qint64(40 * 1024) << 256 * 1024 << folder << 3;
            // Room for three pieces, one of them handed over: the network thread waits for the writer.
            row("writer behind") << qint64(3 * 64 * 1024) << 64 * 1024 << folder << 3;
            // The writers write neighbouring pieces at once, sharing the pages between them.
            row("many pieces at odd offsets") << qint64(QtLtWriteCache::DefaultCapacity) << 256 * 1024 << folder << 81;
        }
    }
    void downloadsAndSeedsWithinItsBound()
    {
        QFETCH(qint64, capacity);
        QFETCH(int, pieceSize);
        QFETCH(QString, folder);
        QFETCH(int, secondHalves);
        if (!QFileInfo(folder).isDir())
            QSKIP("no such folder");
        PwcContent content(pieceSize, 5 * pieceSize + 7000, qint64(secondHalves) * pieceSize / 2 + 12);
        // The folders outlive the sessions: a session's disk threads write until it is gone.
        QTemporaryDir out(folder + "/tst_btwritecache-XXXXXX");
        QTemporaryDir again;
        auto seeder = pwcSession(0);
        pwcAdd(*seeder, content, content.dir.path(), true);
        auto cached = pwcSession(capacity);
        pwcAdd(*cached, content, out.path(), false, seeder->listen_port());
        QString error;
        QVERIFY2(pwcWaitFor<lt::torrent_finished_alert>(*cached, &error), qPrintable(error));
        // Pieces pass only once written.
        QVERIFY(pwcSameFiles(content, out.path()));

        seeder.reset();
        auto third = pwcSession(0);
        pwcAdd(*third, content, again.path(), false, cached->listen_port());
        QVERIFY2(pwcWaitFor<lt::torrent_finished_alert>(*third, &error), qPrintable(error));
        // The mapped back end may pass a piece before its pages reach the file.
        QTRY_VERIFY_WITH_TIMEOUT(pwcSameFiles(content, again.path()), 10000);
    }

    // Stopped halfway and added again without resume data: the check reads
    // back the pieces written past the page cache and fetches only the rest.
    void restartedTorrentKeepsItsWrittenPieces()
    {
        PwcContent content(64 * 1024, 3 << 20, 70000);
        QTemporaryDir out;
        auto seeder = pwcSession(0);
        lt::torrent_handle seeding = pwcAdd(*seeder, content, content.dir.path(), true);
        seeding.set_upload_limit(1 << 20);
        auto cached = pwcSession(QtLtWriteCache::DefaultCapacity);
        lt::torrent_handle first = pwcAdd(*cached, content, out.path(), false, seeder->listen_port());
        QTRY_VERIFY_WITH_TIMEOUT(first.status().num_pieces >= 16, 20000);
        seeding.pause();
        const int had = first.status().num_pieces;
        cached->remove_torrent(first);
        QString error;
        QVERIFY2(pwcWaitFor<lt::torrent_removed_alert>(*cached, &error), qPrintable(error));

        lt::torrent_handle again = pwcAdd(*cached, content, out.path(), false, seeder->listen_port());
        QVERIFY2(pwcWaitFor<lt::torrent_checked_alert>(*cached, &error), qPrintable(error));
        const int found = again.status().num_pieces;
        QVERIFY2(found >= had && found < content.info->num_pieces(), qPrintable(QString("%1 of %2").arg(found).arg(had)));
        seeding.set_upload_limit(0);
        seeding.resume();
        // A connection tried while the seeding torrent was paused failed, and libtorrent
        // waits a minute before it tries that peer again: asked for once the seeder has
        // resumed, and again while nothing comes (a busy machine resumes it late).
        QVERIFY2(pwcWaitFor<lt::torrent_resumed_alert>(*seeder, &error), qPrintable(error));
        bool finished = false;
        for (int tries = 0; tries < 12 && !finished; ++tries) {
            again.connect_peer({boost::asio::ip::make_address("127.0.0.1"), quint16(seeder->listen_port())});
            finished = pwcWaitFor<lt::torrent_finished_alert>(*cached, &error, 5000);
            QVERIFY2(finished || error == QLatin1String("timed out"), qPrintable(error));
        }
        QVERIFY2(finished, qPrintable(error));
        QVERIFY(pwcSameFiles(content, out.path()));
    }

    // Removed with its files while pieces still wait or are being written:
    // no write queued before the removal brings a file back afterwards, and
    // the same torrent added again comes whole.
    void removedTorrentLeavesNoFileBehind()
    {
        PwcContent content(64 * 1024, 3 << 20, 1000);
        QTemporaryDir out;
        auto seeder = pwcSession(0);
        lt::torrent_handle seeding = pwcAdd(*seeder, content, content.dir.path(), true);
        seeding.set_upload_limit(512 * 1024);
        auto cached = pwcSession(QtLtWriteCache::DefaultCapacity);
        lt::torrent_handle first = pwcAdd(*cached, content, out.filePath("first"), false, seeder->listen_port());
        QTRY_VERIFY_WITH_TIMEOUT(first.status().total_wanted_done > (512 << 10), 20000);
        cached->remove_torrent(first, lt::session::delete_files);
        QString error;
        QVERIFY2(pwcWaitFor<lt::torrent_deleted_alert>(*cached, &error), qPrintable(error));
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(out.filePath("first/c/one.bin")));
        seeding.set_upload_limit(0);
        pwcAdd(*cached, content, out.filePath("second"), false, seeder->listen_port());
        QVERIFY2(pwcWaitFor<lt::torrent_finished_alert>(*cached, &error), qPrintable(error));
        QVERIFY(pwcSameFiles(content, out.filePath("second")));
    }

    // Writes are answered only once on disk: a write the system refuses (past
    // the process's file size limit) fails the torrent instead of passing its pieces.
    void failedWritesReachTheTorrent()
    {
        PwcContent content(64 * 1024, 400 * 1024, 1000);
        QTemporaryDir out;
        auto seeder = pwcSession(0);
        pwcAdd(*seeder, content, content.dir.path(), true);
        auto cached = pwcSession(QtLtWriteCache::DefaultCapacity);
        struct rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 128 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        pwcAdd(*cached, content, out.path(), false, seeder->listen_port());
        QString error;
        const bool finished = pwcWaitFor<lt::torrent_finished_alert>(*cached, &error);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!finished);
        QVERIFY2(error.contains("too large", Qt::CaseInsensitive), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestBtWriteCache)
#include "tst_btwritecache.moc"
