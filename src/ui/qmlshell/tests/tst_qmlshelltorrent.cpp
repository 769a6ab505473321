#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlError>
#include <QtTest>
#include <memory>

#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include "models/abstractuidownloadsmodel.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

constexpr int kTorrentPieceSize = 16 * 1024;

// Every peer of these tests is 127.0.0.1: a libtorrent session of its own there.
std::unique_ptr<lt::session> torrentLocalSession()
{
    lt::settings_pack pack;
    // Port 0 lets the system choose a free port, so the seeder and the leecher can run side by
    // side without clashing.
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    // With discovery off, peers are found only through the tracker or an explicit address. With
    // uTP off, these sessions talk over TCP alone.
    for (auto name : {lt::settings_pack::enable_dht, lt::settings_pack::enable_lsd, lt::settings_pack::enable_upnp,
                      lt::settings_pack::enable_natpmp, lt::settings_pack::enable_outgoing_utp,
                      lt::settings_pack::enable_incoming_utp})
        pack.set_bool(name, false);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    auto session = std::make_unique<lt::session>(lt::session_params(std::move(pack)));
    // The listen socket opens asynchronously and the port reads 0 until then. The seeder's port is
    // copied into the tracker's peer list right after this function returns, so it has to be known
    // here.
    QTest::qWaitFor([&] { return session->listen_port() != 0; }, 30000);
    return session;
}

// A torrent of "album/one.bin" and "album/sub/two.bin", its files beside it.
struct TorrentShellContent
{
    // Parent of "album", not "album" itself. libtorrent appends the torrent's own paths to the
    // save path, so this is the value a seeder needs as its save_path.
    QString folder;
    // The bencoded metadata, the same bytes that are written out as the .torrent file.
    QByteArray torrent;
    qint64 size = 0;

    // Writes the files first and builds the metadata second. That order matters, since both the
    // file list and the piece hashes are read back from disk.
    TorrentShellContent(const QString& root, const QByteArray& announce)
    {
        folder = root + "/seed";
        // The fixed seed gives the same bytes, and so the same piece hashes, on each run.
        QRandomGenerator gen(7);
        // Neither length is a multiple of the piece size: 16384 * 20 + 11 = 327691 bytes and 16384
        // * 12 + 5 = 196613 bytes, 524304 in total. This exercises files that end inside a piece.
        const QList<QPair<QString, qint64>> files = {{"album/one.bin", kTorrentPieceSize * 20 + 11},
                                                     {"album/sub/two.bin", kTorrentPieceSize * 12 + 5}};
        for (const auto& [path, length] : files) {
            QByteArray data(length, Qt::Uninitialized);
            for (char& c : data)
                c = char(gen.generate() & 0xff);
            QDir().mkpath(QFileInfo(folder + "/" + path).absolutePath());
            QFile f(folder + "/" + path);
            if (f.open(QIODevice::WriteOnly))
                f.write(data);
            size += length;
        }
        lt::file_storage fs;
        // Given the "album" directory, add_files stores paths that start with "album/".
        // set_piece_hashes below therefore takes the parent folder, under which those paths
        // resolve.
        lt::add_files(fs, (folder + "/album").toStdString());
        lt::create_torrent ct(fs, kTorrentPieceSize, lt::create_torrent::v1_only);
        ct.add_tracker(announce.toStdString());
        lt::set_piece_hashes(ct, folder.toStdString());
        std::vector<char> buf;
        lt::bencode(std::back_inserter(buf), ct.generate());
        torrent = QByteArray(buf.data(), qsizetype(buf.size()));
    }
    std::shared_ptr<lt::torrent_info> info() const
    {
        // Parses the metadata anew on each call, so the seeder and the leecher hold separate
        // objects. The from_span tag selects the constructor that reads a buffer rather than a
        // file name.
        return std::make_shared<lt::torrent_info>(lt::span<const char>(torrent.constData(), torrent.size()),
                                                  lt::from_span);
    }
};


// The trackers added to a download, as its record in the program's database holds them.
QStringList torrentStoredTrackers(const QString& dbPath, qint64 id)
{
    // The inner block destroys the query and the database handle before removeDatabase runs. Qt
    // warns that a connection is still in use if either is alive at that point. Removing the name
    // also lets a polling caller open the connection again on its next try.
    QStringList trackers;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("torrentShellCheck"));
        db.setDatabaseName(dbPath);
        // The running program has this database open, so the check only reads it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT resumeData FROM downloads WHERE id = ?"));
            query.addBindValue(id);
            if (!query.exec())
                qWarning() << "DEBUG query" << query.lastError().text();
            // Without a matching row the list stays empty, which a polling caller sees as "not
            // there yet".
            if (query.next())
                trackers = SqlStreamBlobValues::toHash(query.value(0).toByteArray()).value(QStringLiteral("btTrackers")).toStringList();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("torrentShellCheck"));
    return trackers;
}

// The entry named `name` of a menu.
QObject* torrentMenuEntry(QObject* menu, const QString& name)
{
    // Menu items are reached through the menu's own count and itemAt, as QML exposes them. The
    // match is on objectName, not on the visible caption, so translations don't affect it.
    const int count = menu->property("count").toInt();
    for (int k = 0; k < count; ++k) {
        // Starts as null so that a failed call, or a position without an item, is skipped by the
        // test below.
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, k));
        if (entry && entry->objectName() == name)
            return entry;
    }
    return nullptr;
}

// Looks the panel up afresh on each call and gives null while there is none. That makes it usable
// in a polling check after a change of look, when a pointer fetched earlier should not be relied
// on.
QObject* torrentPanelTools()
{
    QObject* panel = ShellSession::findObject(QStringLiteral("downloadsBottomPanel"), false);
    return panel ? panel->property("tools").value<QObject*>() : nullptr;
}

// Gives an empty string when no visible item has the name. Callers that convert the text then get
// 0, so a check such as "at least 1.0" simply keeps polling until the label appears.
QString torrentLabel(const QString& name)
{
    QQuickItem* item = ShellSession::visibleItemNamed(name);
    return item ? item->property("text").toString() : QString();
}

// Keeps the warnings that name the directories these tests touch. The long tests use this narrower
// list, while filesLoad demands no QML warnings at all.
QStringList torrentWarnings()
{
    return ShellSession::qmlWarningsNaming({QStringLiteral("/bt/"), QStringLiteral("/BottomPanel/"),
                                            QStringLiteral("/DownloadsList/"), QStringLiteral("/MainMenu/"),
                                            QStringLiteral("/SettingsPage/")});
}

} // namespace

// The torrent pages over the real torrent module: a download from a loopback
// seeder that then seeds to a loopback leecher.
class TestQmlShellTorrent : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void filesLoad_data();
    void filesLoad();
    void trackerLinesAreChecked_data();
    void trackerLinesAreChecked();
    void seedingTorrentPages();
    void settingsSection();

private:
    // Starts the shell on first use, so the cost falls on the first test that needs it and later
    // tests reuse its state.
    ShellSession& session();
    QVariant info(qint64 id, const char* property) const;
    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_tracker;
    // The tracker holds the address of this list, so the list must outlive it; cleanupTestCase
    // destroys the tracker while this object still exists. It is empty until seedingTorrentPages
    // stores the seeder's port.
    QList<int> m_peers;
};

void TestQmlShellTorrent::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_tracker = std::make_unique<WwwTestServer>();
    m_tracker->serveTracker("/announce", &m_peers);
}

// The shell goes before the tracker, because its torrent has that tracker's URL. The process-wide
// teardown comes last, when no session is left.
void TestQmlShellTorrent::cleanupTestCase()
{
    m_session.reset();
    m_tracker.reset();
    ShellSession::endProcess();
}

// Qt Test calls this before each test function and again before each data row, so a warning is
// charged to the row that caused it.
void TestQmlShellTorrent::init()
{
    ShellSession::clearQmlWarnings();
}

// The session is returned even when the start failed or timed out. For that reason each test
// checks isUiReady() first and reports errorText().
ShellSession& TestQmlShellTorrent::session()
{
    if (!m_session) {
        m_session = std::make_unique<ShellSession>();
        // The classic list first: its speed cell has the torrent block.
        ShellSession::writeIni(m_session->iniPath(), {{QStringLiteral("uiVersion"), 1}});
        if (!m_session->start())
            qWarning("the session did not start: %s", qPrintable(m_session->errorText()));
        QTest::qWaitFor([this] { return m_session->isUiReady(); }, 20000);
        m_session->window()->resize(1100, 760);
        // Nothing of the torrent module reaches beyond this machine.
        for (int setting : {42, 44, 45})
            m_session->eval(QStringLiteral("App.settings.dmcore.setValue(%1, App.settings.fromBool(false))").arg(setting));
    }
    return *m_session;
}

// Builds a QML expression and evaluates it in the shell, so the value is the one the pages see.
// For id 7 and "finished" it is App.downloads.infos.info(7).finished.
QVariant TestQmlShellTorrent::info(qint64 id, const char* property) const
{
    return m_session->eval(QStringLiteral("App.downloads.infos.info(%1).%2").arg(id).arg(QLatin1String(property)));
}

// Makes one row per QML file found under the bt directory, so a new page is covered without
// editing the test. The row is named by the resource path, while the value is relative:
// ":/qml_ui/bt/Tools.qml" becomes "../bt/Tools.qml".
void TestQmlShellTorrent::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    for (const QString& file : ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/bt")}))
        QTest::newRow(qPrintable(file)) << QString(file).replace(QStringLiteral(":/qml_ui/"), QStringLiteral("../"));
}

// Every torrent page made over the real facade, without a warning.
void TestQmlShellTorrent::filesLoad()
{
    QFETCH(QString, file);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    const QString error = s.instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellTorrent::trackerLinesAreChecked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    // Mixes "\n" and "\r\n" endings: a carriage return left at the end of a line would make the
    // comparison fail.
    QTest::newRow("trimmed, empty lines dropped")
        << "  http://a.example/announce  \n\n\r\nudp://b.example:6969\r\n"
        << QStringList{"http://a.example/announce", "udp://b.example:6969"};
    // Of five schemes only https survives here, and its query string must be kept intact.
    QTest::newRow("other schemes dropped")
        << "file:///etc/passwd\njavascript:alert(1)\nftp://c.example/x\nhttps://d.example/a?x=1\nwss://e.example"
        << QStringList{"https://d.example/a?x=1"};
    QTest::newRow("no host, blanks inside, doubles")
        << "http://\nudp://f.example/a b\nHTTP://g.example/\nHTTP://g.example/" << QStringList{"HTTP://g.example/"};
    // Input made of blanks alone yields an empty list, not a list with an empty string.
    QTest::newRow("nothing") << " \n\t\n" << QStringList{};
}

// What "Add trackers" may send: the lines trimmed, empty ones dropped, http,
// https and udp URLs only.
void TestQmlShellTorrent::trackerLinesAreChecked()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    QQmlComponent component(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/bt/Tools.qml")));
    // Created in the window's own QML context, so the component resolves the same names as it does
    // inside the shell.
    std::unique_ptr<QObject> tools(component.create(qmlContext(s.window())));
    QVERIFY2(tools, qPrintable(component.errorString()));
    QVariant result;
    // Functions declared in QML without types take and return QVariant, so the call has to name
    // that type on both sides.
    QVERIFY(QMetaObject::invokeMethod(tools.get(), "validTrackers", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, text)));
    QCOMPARE(result.toStringList(), sent);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// A multi-file torrent from a loopback seeder: its files tree; then, seeding to
// a leecher, the speed column's hover block with the upload, the details tab
// with peers and ratio, and "Add trackers" reaching the download's record.
void TestQmlShellTorrent::seedingTorrentPages()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    TorrentShellContent content(s.homePath(), m_tracker->url("/announce"));
    auto seeder = torrentLocalSession();
    lt::add_torrent_params seed;
    seed.ti = content.info();
    seed.save_path = content.folder.toStdString();
    // Seed mode makes libtorrent assume the files are complete instead of hashing them first, so
    // the seeder can serve at once.
    seed.flags |= lt::torrent_flags::seed_mode;
    // Clearing both flags starts the torrent immediately and keeps libtorrent's queueing from
    // pausing it later.
    seed.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    seed.trackers.clear();
    lt::torrent_handle seeding = seeder->add_torrent(std::move(seed));
    // Set before the download is added. An announce made while the list was empty would find no
    // peer, and the next one might come much later.
    m_peers = {seeder->listen_port()};

    const QString torrentFile = s.homePath() + "/album.torrent";
    {
        // The block closes the file, and so flushes it, before the shell is asked to read it.
        QFile f(torrentFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.torrent);
    }
    const qint64 request = s.buildDownload(QUrl::fromLocalFile(torrentFile));
    QVERIFY(request >= 0);
    AbstractUiDownloadsModel* model = s.downloadsModel();
    // Adding is asynchronous, so the row count taken beforehand is what shows that the new row has
    // arrived.
    const int before = model->rowCount();
    s.addBuiltDownload(request, true);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), before + 1, 15000);
    const qint64 id = model->idByIndex(0);
    // Proves that the torrent module took the file, and that it was not handled as an ordinary
    // download of a .torrent file.
    QCOMPARE(info(id, "moduleUid").toString(), QStringLiteral("downloadstorrent"));
    QTRY_VERIFY_WITH_TIMEOUT(info(id, "finished").toBool(), 90000);
    // Finished and still running together mean that the download has gone over to seeding.
    QTRY_VERIFY_WITH_TIMEOUT(info(id, "running").toBool(), 30000);

    // The files tree: the torrent's folder over its two files.
    model->setCurrentDownloadId(id);
    QObject* tools = torrentPanelTools();
    QVERIFY(tools);
    QObject* uiSettings = tools->property("settings").value<QObject*>();
    // The panel is opened and its tab chosen by writing the settings it follows, so no clicks are
    // needed. Both changes reach the panel later, hence the polling below.
    uiSettings->setProperty("bottomPanelOpenedUserValue", true);
    uiSettings->setProperty("bottomPanelCurrentTabUserValue", QStringLiteral("files"));
    QTRY_VERIFY(tools->property("tabIds").toStringList().contains(QStringLiteral("files")));
    QVERIFY(tools->property("tabIds").toStringList().contains(QStringLiteral("details")));
    QTRY_COMPARE(tools->property("currentTab").toString(), QStringLiteral("files"));
    auto* filesTab = qobject_cast<QQuickItem*>(ShellSession::findObject(QStringLiteral("filesTab")));
    QVERIFY(filesTab);
    // Exactly one "album" row: the folder must appear once as the parent, not once for each file.
    QTRY_COMPARE(ShellSession::itemsWithTextIn(filesTab, QStringLiteral("album"), true).size(), 1);
    QTRY_VERIFY(!ShellSession::itemsWithTextIn(filesTab, QStringLiteral("one.bin"), true).isEmpty());
    QVERIFY(!ShellSession::itemsWithTextIn(filesTab, QStringLiteral("sub"), true).isEmpty());
    QVERIFY(!ShellSession::itemsWithTextIn(filesTab, QStringLiteral("100%"), true).isEmpty());
    // Every file is selected, so every box is checked.
    QQuickItem* check = ShellSession::visibleItemBelow(filesTab, QStringLiteral("filesTreeCheck"));
    QVERIFY(check);
    QCOMPARE(check->property("checkState").toInt(), int(Qt::Checked));
    ShellSession::screenshot(s.window(), QStringLiteral("torrent-files-tree"));

    // The seeder leaves; a leecher takes everything from the download, slowly
    // enough to see the upload.
    seeder->remove_torrent(seeding);
    // The port is chosen by the torrent module, so the test asks for it. Zero would mean there is
    // nothing for the leecher to connect to.
    const int listenPort = s.eval(QStringLiteral("App.downloadsModules.module('downloadstorrent').getCustomInfo('btListenPort')")).toInt();
    QVERIFY(listenPort > 0);
    auto leecher = torrentLocalSession();
    QTemporaryDir leechDir;
    lt::add_torrent_params leech;
    leech.ti = content.info();
    leech.save_path = leechDir.path().toStdString();
    leech.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    leech.trackers.clear();
    // The limit is in bytes per second. 524304 bytes at 32768 per second take about 16 seconds,
    // which is the window for the checks of the live upload below.
    leech.download_limit = 32 * 1024;
    // The address is handed over directly, so the connection does not depend on the tracker, which
    // knows only the seeder.
    leech.peers.push_back({boost::asio::ip::make_address("127.0.0.1"), quint16(listenPort)});
    lt::torrent_handle leeching = leecher->add_torrent(std::move(leech));

    // The details tab: the leecher as peer while it takes the data.
    QTRY_VERIFY_WITH_TIMEOUT(info(id, "uploadSpeed").toLongLong() > 0, 30000);
    uiSettings->setProperty("bottomPanelCurrentTabUserValue", QStringLiteral("details"));
    QTRY_VERIFY(ShellSession::visibleItemNamed(QStringLiteral("btDetailsTab")));
    // Only the first word of the label is read as the number of peers; a text such as "1 (3)"
    // would give 1.
    QTRY_VERIFY_WITH_TIMEOUT(torrentLabel(QStringLiteral("btPeers")).section(QLatin1Char(' '), 0, 0).toInt() >= 1, 20000);
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-details-v1")).isEmpty());
    // The hover block of the speed cell: the upload now and the ratio.
    auto* speedCell = ShellSession::visibleItemNamed(QStringLiteral("downloadsSpeedCell"));
    QVERIFY(speedCell);
    // The mouse event needs window coordinates, so the middle of the cell is mapped from the cell
    // to the scene first.
    QTest::mouseMove(s.window(), speedCell->mapToScene(QPointF(speedCell->width() / 2, speedCell->height() / 2)).toPoint());
    QTRY_VERIFY(ShellSession::visibleItemNamed(QStringLiteral("btSpeedHoverBlock")));
    // Both sides are evaluated again on each try. The speed keeps changing, so a value stored
    // beforehand could miss the label's text for good.
    QTRY_COMPARE(torrentLabel(QStringLiteral("btHoverUpload")),
                 s.eval(QStringLiteral("App.speedAsText(App.downloads.infos.info(%1).uploadSpeed)").arg(id)).toString());
    QVERIFY(torrentLabel(QStringLiteral("btHoverRatio")).contains(QStringLiteral("Ratio: ")));
    // The column keeps the width the block needed.
    QVERIFY(speedCell->width() >= ShellSession::visibleItemNamed(QStringLiteral("btSpeedHoverBlock"))->implicitWidth());
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-speed-hover-v1")).isEmpty());

    // Once the leecher has it all, a ratio of at least one.
    QTRY_VERIFY_WITH_TIMEOUT(leeching.status().is_seeding, 90000);
    QTRY_VERIFY_WITH_TIMEOUT(torrentLabel(QStringLiteral("btRatio")).toDouble() >= 1.0, 20000);
    QCOMPARE(torrentLabel(QStringLiteral("btUploaded")),
             s.eval(QStringLiteral("App.bytesAsText(App.downloads.infos.info(%1).details.uploaded)").arg(id)).toString());

    // Version 2: the same details tab in its frame; its list shows the upload in a column of its own.
    QVERIFY(s.setLook(2, QString()));
    // Changing the look replaces the panel, so it is searched for again instead of going through
    // the tools pointer fetched earlier.
    QTRY_VERIFY(torrentPanelTools());
    QTRY_VERIFY(ShellSession::visibleItemNamed(QStringLiteral("btDetailsTab")));
    QTRY_VERIFY(torrentLabel(QStringLiteral("btRatio")).toDouble() >= 1.0);
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-details-v2")).isEmpty());
    // Back to the first look, which the remaining steps and settingsSection rely on for their
    // screenshots.
    QVERIFY(s.setLook(1, QString()));

    // "Add trackers" from the row's context menu: only the good lines reach the record.
    QQmlComponent menuComponent(s.engine(), QUrl(QStringLiteral("qrc:/qml_ui/desktop/DownloadsList/DownloadsItemContextMenu.qml")));
    // The menu is created directly with this download's id, which avoids having to hit the row
    // with a right click.
    std::unique_ptr<QObject> menu(menuComponent.createWithInitialProperties({{QStringLiteral("ids"), QVariantList{id}}},
                                                                            qmlContext(s.window())));
    QVERIFY2(menu, qPrintable(menuComponent.errorString()));
    QObject* addEntry = torrentMenuEntry(menu.get(), QStringLiteral("addTrackersMenuItem"));
    QVERIFY(addEntry);
    QTRY_VERIFY(addEntry->property("applies").toBool());
    QVERIFY(torrentMenuEntry(menu.get(), QStringLiteral("disableSeedingMenuItem"))->property("applies").toBool());
    QObject* reannounce = torrentMenuEntry(menu.get(), QStringLiteral("forceReannounceMenuItem"));
    QVERIFY(reannounce && reannounce->property("applies").toBool() && reannounce->property("enabled").toBool());
    // Emits the entry's signal as a click would, without the menu having to be open on screen.
    QVERIFY(QMetaObject::invokeMethod(addEntry, "triggered"));
    // The menu is destroyed before the dialog is looked for, so the dialog has to live
    // independently of the menu that asked for it.
    menu.reset();
    QObject* dialog = nullptr;
    // The extra parentheses keep the assignment a single macro argument; each try stores its
    // result, so the pointer is set once the check passes.
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("AddTDialog"))));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject* area = ShellSession::findIn(dialog, QStringLiteral("trackersArea"));
    QVERIFY(area);
    area->setProperty("text", QStringLiteral(" udp://127.0.0.1:1/announce \n\nfile:///etc/passwd\n"
                                             "javascript:alert(1)\n  http://127.0.0.1:2/announce\n"));
    QTest::qWait(100);
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-add-trackers")).isEmpty());
    QVERIFY(ShellSession::click(ShellSession::findIn(dialog, QStringLiteral("okButton"))));
    const QStringList expected = {QStringLiteral("udp://127.0.0.1:1/announce"), QStringLiteral("http://127.0.0.1:2/announce")};
    // The comparison is exact: two lines in the order typed, with the blanks trimmed. The
    // torrent's own announce URL must not be in the record, which holds the added trackers only.
    QTRY_COMPARE_WITH_TIMEOUT(torrentStoredTrackers(s.dataDir() + "/db.sqlite", id), expected, 20000);
    // The accepted lines, not the raw text, are also kept in the interface settings, joined by
    // newlines.
    QCOMPARE(uiSettings->property("btAddTString").toString(), expected.join(QLatin1Char('\n')));
    // The running torrent announces to them too.
    QTRY_VERIFY_WITH_TIMEOUT(!ShellSession::itemsWithText(QStringLiteral("udp://127.0.0.1:1/announce"), true).isEmpty(), 20000);

    // Seeding off for this download: it stops, and its cell says "Upload paused".
    std::unique_ptr<QObject> menu2(menuComponent.createWithInitialProperties({{QStringLiteral("ids"), QVariantList{id}}},
                                                                             qmlContext(s.window())));
    QObject* disable = torrentMenuEntry(menu2.get(), QStringLiteral("disableSeedingMenuItem"));
    QVERIFY(disable && !disable->property("checked").toBool());
    // Emitting the signal by hand does not toggle a checkable entry, so the new state is set first
    // for the handler to read.
    disable->setProperty("checked", true);
    QVERIFY(QMetaObject::invokeMethod(disable, "triggered"));
    menu2.reset();
    QTRY_VERIFY(info(id, "disablePostFinishedTasks").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!info(id, "running").toBool(), 20000);
    // Moves the pointer near the left edge, away from the speed cell hovered earlier, so that the
    // cell shows its resting content.
    QTest::mouseMove(s.window(), QPoint(20, s.window()->height() / 2));
    QTRY_COMPARE(torrentLabel(QStringLiteral("uploadPausedText")), QStringLiteral("Upload paused"));
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-upload-paused-v1")).isEmpty());
    // The main menu starts and stops the seeding of all torrents.
    QObject* mainMenu = ShellSession::findObject(QStringLiteral("mainMenu"), false);
    QVERIFY(mainMenu);
    QVERIFY(torrentMenuEntry(mainMenu, QStringLiteral("startSeedingMenuItem")));
    QVERIFY(torrentMenuEntry(mainMenu, QStringLiteral("stopSeedingMenuItem")));
    QVERIFY2(torrentWarnings().isEmpty(), qPrintable(torrentWarnings().join(QLatin1Char('\n'))));
}

// The torrent section of the preferences shows the engine's torrent settings.
void TestQmlShellTorrent::settingsSection()
{
    ShellSession& s = session();
    QVERIFY2(s.isUiReady(), qPrintable(s.errorText()));
    // Opens the settings through the root object's own function. The page is built afterwards, so
    // the section is polled for.
    QMetaObject::invokeMethod(s.engine()->rootObjects().value(0), "openSettings", Q_ARG(QVariant, false));
    QQuickItem* section = nullptr;
    QTRY_VERIFY((section = ShellSession::visibleItemNamed(QStringLiteral("btSettings"))));
    auto* flick = qobject_cast<QQuickItem*>(ShellSession::findObject(QStringLiteral("settingsFlick")));
    QVERIFY(flick);
    QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
    // Mapping the section into the flickable's content item gives its distance from the top of the
    // content, whatever the current scroll position. Used as contentY, it brings the section to
    // the top of the view.
    flick->setProperty("contentY", section->mapToItem(content, QPointF(0, 0)).y());
    // Set off by the session, on by default.
    QTRY_VERIFY(ShellSession::visibleItemBelow(section, QStringLiteral("btDht")));
    // Depends on session() having switched this setting off in the engine; the box would be
    // checked if the page showed defaults instead of stored values.
    QCOMPARE(ShellSession::visibleItemBelow(section, QStringLiteral("btDht"))->property("checked").toBool(), false);
    QCOMPARE(ShellSession::visibleItemBelow(section, QStringLiteral("btUtp"))->property("checked").toBool(), true);
    QTest::qWait(300);
    QVERIFY(!ShellSession::screenshot(s.window(), QStringLiteral("torrent-settings-v1")).isEmpty());
    QVERIFY2(torrentWarnings().isEmpty(), qPrintable(torrentWarnings().join(QLatin1Char('\n'))));
}

// This main creates no application object of its own, which leaves that to ShellSession.
QTEST_APPLESS_MAIN(TestQmlShellTorrent)
#include "tst_qmlshelltorrent.moc"
