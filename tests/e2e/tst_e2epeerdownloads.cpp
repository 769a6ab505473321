/*
 * Hands links to one running vlt through a second `vlt -s` call and checks both what that call
 * reports and what lands in the downloads folder. The desktop, the user, the running vlt and the
 * two web servers live for the whole class, while FTP servers and torrent seeders live for one
 * test. A test builds its link, gives it to the shared hand-over helper, and gets back the ended
 * command and the download row it made. New rows are told from old ones by a highest-seen row id,
 * so each hand-over must move that mark on before the next one starts. Landed files are compared
 * byte for byte with payloads kept in memory or made again from the served pieces.
 */
#include <QtTest>

#include "e2edesktop.h"
#include "e2eftpserver.h"
#include "e2ehlsmaker.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2epythonhttpserver.h"
#include "e2erequiredtools.h"
#include "e2etorrentseeder.h"
#include "e2euser.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace {

const int PeerStartMs = e2eScaledMs(120000);
const int PeerDownloadMs = e2eScaledMs(180000);
// Both names hold a space and letters outside ASCII, and the second also a dash outside Latin-1,
// so they reach a server only percent-encoded and must be decoded as UTF-8 to land under the same
// name.
const QString PeerUtf8Name = QStringLiteral("résumé ü 2026.bin");
const QString PeerOtherUtf8Name = QStringLiteral("übersicht – données.bin");

// True only when every byte was taken. The file closes as the function returns, so a server
// started afterwards reads it whole.
bool peerWrite(const QString& path, const QByteArray& data)
{
    // Names such as "private/secret.bin" need their folder first, as QFile does not create one.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A URL with a login in it, as a user pastes it.
QByteArray peerWithLogin(const QByteArray& url, const QByteArray& login)
{
    QByteArray out = url;
    return out.replace("://", "://" + login + '@');
}

// A variant's init section and segments end to end, in its playlist's order.
QByteArray peerJoinedSegments(const QString& playlist)
{
    // Empty when the playlist or any one segment can't be opened, so a caller must check for that
    // before it compares: a partial join is never returned for a file that would not open.
    QFile list(playlist);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    QByteArray joined;
    const QString folder = QFileInfo(playlist).path();
    for (const QByteArray& raw : list.readAll().split('\n')) {
        QByteArray line = raw.trimmed();
        // In `#EXT-X-MAP:URI="init.mp4"` the match is at 11, so mid(16) gives `init.mp4"` and
        // chopped(1) drops the quote. This counts on URI being the last attribute of the line.
        const int map = line.indexOf("URI=\"");
        if (line.startsWith("#EXT-X-MAP") && map >= 0)
            line = line.mid(map + 5).chopped(1);
        else if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Playlist entries are relative to the playlist, so they are looked up in its own folder
        // and not in the working directory.
        QFile segment(folder + '/' + QString::fromUtf8(line));
        if (!segment.open(QIODevice::ReadOnly))
            return {};
        joined += segment.readAll();
    }
    return joined;
}

// ffprobe's view of a file: its duration and each stream's kind and width.
struct PeerProbe
{
    // Stays 0, with no streams, when ffprobe fails or runs out of time, so the caller's comparison
    // fails rather than passing on an unread file.
    double seconds = 0;
    QStringList streams; // "video 320", "audio"
};

// Runs ffprobe to its end and reads its JSON. A failure is told only by the empty result.
PeerProbe peerProbe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    PeerProbe probe;
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    probe.seconds = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& s : root.value("streams").toArray()) {
        const QJsonObject stream = s.toObject();
        const QString kind = stream.value("codec_type").toString();
        // The width tells which variant of a master playlist was taken, which the stream kind
        // alone would not.
        probe.streams << (kind == QLatin1String("video") ? kind + ' ' + QString::number(stream.value("width").toInt())
                                                         : kind);
    }
    // Sorted, so that a comparison does not depend on the order of the streams in the container.
    probe.streams.sort();
    return probe;
}

// Every file of that name below the folder (a list lands in a folder of its own).
QStringList peerFilesNamed(const QString& folder, const QString& name)
{
    QStringList found;
    // The name is a wildcard pattern: "list-refused.bin*" also finds that name with any suffix
    // after it.
    QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

// One user's vlt, started hidden, handed links with `vlt -s` to servers and
// peers the project did not write: nginx, python's http.server, pyftpdlib,
// aria2c seeding a mktorrent torrent, and HLS streams ffmpeg made.
class TestE2ePeerDownloads : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these in the order they are declared, with initTestCase first and
    // cleanupTestCase last. Every test shares the one vlt and its downloads folder, so each needs
    // file names that no earlier one has left there.
    void initTestCase();
    void cleanupTestCase();
    void webFileLandsAsTheServerNamesIt_data();
    void webFileLandsAsTheServerNamesIt();
    void ftpHandOverSaysWhetherTheFileComes_data();
    void ftpHandOverSaysWhetherTheFileComes();
    void urlListHandOverSaysALinkFailed();
    void torrentFromAria2cArrivesWhole_data();
    void torrentFromAria2cArrivesWhole();
    void hlsMasterLandsAsOnePlayableFile_data();
    void hlsMasterLandsAsOnePlayableFile();

private:
    // The hand-over, and the row it made once it finished or failed.
    E2eDownloadRow handOver(const QString& link, E2eUser::Run* run);

    // Members are destroyed in reverse order, and the order here relies on it: the user is built
    // on the desktop and vlt runs as that user, so the desktop must go last. Likewise both web
    // servers go before the folder they serve.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    QTemporaryDir m_webRoot;
    std::unique_ptr<E2eNginx> m_nginx;
    std::unique_ptr<E2ePythonHttpServer> m_python;
    // The payload of each file below the web root, by its relative path such as
    // "final/target.bin".
    QHash<QString, QByteArray> m_served;
    // The path at which the redirect chain starts, known only once nginx is set up. It stays empty
    // when nginx is not installed.
    QByteArray m_chain;
    // The highest download row id seen so far. Rows above it belong to the hand-over under way.
    qint64 m_lastId = 0;
};

// Starts what all the tests share. The settings are stored before vlt starts, and the links come
// only after it has reported itself ready.
void TestE2ePeerDownloads::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // Off, so that vlt sends nothing beyond the machine: aria2c is found through the tracker or the magnet's x.pe.
    QVERIFY(m_user->storeSettings({{"BtEnableDht", "0"}, {"BtEnableLsd", "0"}, {"BtEnablePortForwarding", "0"},
                                   {"BtEnablePex", "0"}}));
    m_vlt = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, PeerStartMs), qPrintable(m_user->logTail()));

    // Counted up before each use, so the eight files get seeds 601 to 608. With a seed of its own
    // for each, one file sent in place of another shows up in the byte comparison.
    quint64 seed = 600;
    for (const QString& name : {QStringLiteral("whole.bin"), PeerUtf8Name, PeerOtherUtf8Name,
                                QStringLiteral("final/target.bin"),
                                QStringLiteral("named.bin"), QStringLiteral("data.txt"),
                                QStringLiteral("private/secret.bin"), QStringLiteral("private/other.bin")}) {
        // 1 MiB for the text file that is also sent gzipped, 3 MiB for the others.
        m_served.insert(name, e2ePayload(name == QLatin1String("data.txt") ? 1 << 20 : 3 << 20, ++seed));
        QVERIFY(peerWrite(m_webRoot.filePath(name), m_served.value(name)));
    }
    // Without nginx the pointer stays null and the rest of the class can still run. A test must
    // therefore ask for the tool with E2E_REQUIRE before it uses the pointer; the same goes for
    // python below.
    if (E2eNginx::missing().isEmpty()) {
        m_nginx = std::make_unique<E2eNginx>(m_webRoot.path());
        // The locations are all added before start(), and the chain's first path is kept because
        // the test data needs it.
        m_chain = m_nginx->addRedirectChain("/final/target.bin", 3);
        // The URL path, the file on disk and the offered name all differ, so the landed name shows
        // which of them vlt took.
        m_nginx->addAttachment("/named", QStringLiteral("named.bin"), QStringLiteral("report 2026.pdf"));
        m_nginx->addGzipped("/packed/data.txt", QStringLiteral("data.txt"));
        m_nginx->addBasicAuth("/private/", "anna", "s3cret");
        QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
    }
    if (E2ePythonHttpServer::missing().isEmpty()) {
        m_python = std::make_unique<E2ePythonHttpServer>(m_webRoot.path());
        QVERIFY2(m_python->start(), qPrintable(m_python->errorString()));
    }
}

// m_vlt is null when initTestCase stopped before starting it. The servers, the user and the
// desktop are left to the member destructors.
void TestE2ePeerDownloads::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

// Runs `vlt -s` for one link, then polls the download list until a row newer than m_lastId has
// completed or has an error. The command's own result goes to *run, which must not be null. On a
// timeout the row comes back as last seen, or as a default one if none appeared, so the wait's
// result is dropped here and the caller has to check the row.
E2eDownloadRow TestE2ePeerDownloads::handOver(const QString& link, E2eUser::Run* run)
{
    *run = m_user->run({QStringLiteral("-s"), link}, 60000);
    E2eDownloadRow row;
    (void)QTest::qWaitFor([&] {
        // Cleared at each poll so that the check sees the present state only. If there are several
        // new rows, the last one listed is taken.
        row = {};
        for (const E2eDownloadRow& r : m_user->downloads())
            if (r.id > m_lastId)
                row = r;
        return row.id > 0 && (row.completed() || row.errorCode != 0);
    }, PeerDownloadMs);
    // With the mark at 4 and a new row 5 the mark becomes 5. Taking the larger value keeps it from
    // falling back when no row appeared, which would make old rows look new.
    m_lastId = std::max(m_lastId, row.id);
    return row;
}

// Each row names a server, the path to ask for, the login to put into the URL, the file name
// expected on disk, and the key into m_served for the bytes expected in it.
void TestE2ePeerDownloads::webFileLandsAsTheServerNamesIt_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("login");
    // The file as it must land; empty when the hand-over must fail.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("served");
    // "résumé ü 2026.bin" is asked for as "r%C3%A9sum%C3%A9%20%C3%BC%202026.bin".
    const QByteArray utf8 = QUrl::toPercentEncoding(PeerUtf8Name), otherUtf8 = QUrl::toPercentEncoding(PeerOtherUtf8Name);
    QTest::newRow("python: whole file, no ranges") << "python" << QByteArray("/whole.bin") << QByteArray()
                                                   << "whole.bin" << "whole.bin";
    QTest::newRow("python: UTF-8 name") << "python" << "/" + utf8 << QByteArray() << PeerUtf8Name << PeerUtf8Name;
    // The expected name is that of the file where the redirects end, not one taken from the link
    // handed over.
    QTest::newRow("nginx: three redirects") << "nginx" << m_chain << QByteArray() << "target.bin"
                                            << "final/target.bin";
    QTest::newRow("nginx: Content-Disposition") << "nginx" << QByteArray("/named") << QByteArray()
                                                << "report 2026.pdf" << "named.bin";
    // The expected bytes are those of the plain data.txt, so a file saved still packed fails the
    // comparison.
    QTest::newRow("nginx: gzip") << "nginx" << QByteArray("/packed/data.txt") << QByteArray() << "data.txt"
                                 << "data.txt";
    QTest::newRow("nginx: UTF-8 name") << "nginx" << "/" + otherUtf8 << QByteArray() << PeerOtherUtf8Name
                                       << PeerOtherUtf8Name;
    QTest::newRow("nginx: Basic login") << "nginx" << QByteArray("/private/secret.bin") << QByteArray("anna:s3cret")
                                        << "secret.bin" << "private/secret.bin";
    // Asks for other.bin, not secret.bin: the row before has already put secret.bin into the
    // downloads folder, and the check that nothing landed would find it.
    QTest::newRow("nginx: Basic, wrong password") << "nginx" << QByteArray("/private/other.bin")
                                                  << QByteArray("anna:wrong") << QString() << QString();
}

void TestE2ePeerDownloads::webFileLandsAsTheServerNamesIt()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, login);
    QFETCH(QString, fileName);
    QFETCH(QString, served);
    E2E_REQUIRE(server == QLatin1String("nginx") ? E2eNginx::missing() : E2ePythonHttpServer::missing());
    // The pointer for the chosen server is not null here, because the requirement above has been
    // met.
    QByteArray url = server == QLatin1String("nginx") ? m_nginx->url(path) : m_python->url(path);
    if (!login.isEmpty())
        url = peerWithLogin(url, login);
    E2eUser::Run run;
    const E2eDownloadRow row = handOver(QString::fromLatin1(url), &run);
    QVERIFY(run.ended);
    if (fileName.isEmpty()) {
        // Refused at once: no question waits for anybody, and the start says so.
        QVERIFY2(run.exitCode == 3, qPrintable(QString("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains("Access denied"), run.err.constData());
        // The row must keep the server's own status, so a refused login is told from a connection
        // that failed.
        QCOMPARE(row.errorCategory, QStringLiteral("HttpError"));
        QCOMPARE(row.errorCode, 401);
        QVERIFY(!QFileInfo::exists(m_user->downloadsDir() + "/other.bin"));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(row.completed(), qPrintable(row.errorCategory + ' ' + QString::number(row.errorCode) + '\n'
                                         + m_user->logTail()));
    const QString file = m_user->downloadsDir() + '/' + fileName;
    // A completed row alone proves little, so the bytes are compared too. On a mismatch the
    // message gives both sizes and the folder's files, which shows a file that landed under
    // another name.
    QVERIFY2(e2eFileHolds(file, m_served.value(served)),
             qPrintable(QStringLiteral("%1 bytes of %2 in %3 (%4)")
                            .arg(QFileInfo(file).size())
                            .arg(m_served.value(served).size())
                            .arg(fileName, QDir(m_user->downloadsDir()).entryList(QDir::Files).join(" | "))));
}

// Each row has a path of its own, since all of them land in the same downloads folder and a file
// from an earlier row would spoil the check that nothing arrived.
void TestE2ePeerDownloads::ftpHandOverSaysWhetherTheFileComes_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("path");
    // What stderr must say when the hand-over fails; empty when the file lands.
    QTest::addColumn<QByteArray>("failure");
    QTest::newRow("login") << "anna" << "s3cret" << QByteArray("/ftp-login.bin") << QByteArray();
    // An empty user makes a URL without a login, and the server must then see the name
    // "anonymous".
    QTest::newRow("anonymous") << QString() << QString() << QByteArray("/ftp-anonymous.bin") << QByteArray();
    QTest::newRow("wrong password") << "anna" << "wrong" << QByteArray("/ftp-refused.bin")
                                    << QByteArray("Access denied");
    QTest::newRow("missing file") << "anna" << "s3cret" << QByteArray("/ftp-missing.bin") << QByteArray("failed");
}

// Sets up an FTP server for this row alone, hands over one URL and checks the exit code, stderr,
// the row and the disk together.
void TestE2ePeerDownloads::ftpHandOverSaysWhetherTheFileComes()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, failure);
    E2E_REQUIRE(E2eFtpServer::missing());
    QTemporaryDir root;
    // 4 MiB, with a seed taken from the path's length: "/ftp-login.bin" has 14 characters and gets
    // 714, "/ftp-anonymous.bin" has 18 and gets 718.
    const QByteArray payload = e2ePayload(4 << 20, 700 + path.size());
    // The missing-file row logs in properly and fails only because nothing is written here. The
    // wrong-password row does have its file, so only the login can stop it.
    if (!path.contains("missing"))
        QVERIFY(peerWrite(root.filePath(QString::fromLatin1(path.mid(1))), payload));
    E2eFtpServer server(root.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    server.allowAnonymous();
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    E2eUser::Run run;
    const E2eDownloadRow row = handOver(QString::fromLatin1(server.url(path, user, password)), &run);
    QVERIFY(run.ended);
    // The path already starts with '/', so it joins the folder as it is.
    const QString file = m_user->downloadsDir() + QString::fromLatin1(path);
    if (!failure.isEmpty()) {
        QVERIFY2(run.exitCode == 3, qPrintable(QString("exit %1: %2").arg(run.exitCode).arg(run.err)));
        QVERIFY2(run.err.contains(failure), run.err.constData());
        QVERIFY2(row.errorCode != 0 && !row.completed(), qPrintable(m_user->logTail()));
        QVERIFY(!QFileInfo::exists(file));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(row.completed(), qPrintable(m_user->logTail()));
    QVERIFY(e2eFileHolds(file, payload));
    // The server's own log confirms the name that was used, which a file that landed does not show
    // by itself.
    QVERIFY(server.commands().contains(QStringLiteral("USER ") + (user.isEmpty() ? "anonymous" : user)));
}

// Gives four links in one list, two good and two that must fail, over FTP and HTTP. One failure
// must set the exit code of the whole hand-over without keeping the good links from landing.
void TestE2ePeerDownloads::urlListHandOverSaysALinkFailed()
{
    E2E_REQUIRE(E2eFtpServer::missing());
    E2E_REQUIRE(E2ePythonHttpServer::missing());
    QTemporaryDir root;
    const QByteArray first = e2ePayload(2 << 20, 901), second = e2ePayload(3 << 20, 902);
    QVERIFY(peerWrite(root.filePath("list-first.bin"), first));
    // The file is really there, so the wrong password is the only reason for this link to fail.
    QVERIFY(peerWrite(root.filePath("list-refused.bin"), first));
    E2eFtpServer server(root.path());
    server.addUser(QStringLiteral("anna"), QStringLiteral("s3cret"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // Written after python started, which is fine because http.server looks a file up when it is
    // asked for.
    QVERIFY(peerWrite(m_webRoot.filePath("list-second.bin"), second));
    // The order matters: the refused login comes before the missing file, so "Access denied" is
    // the reason stderr must give, not the 404.
    const QList<QByteArray> links = {server.url("/list-first.bin", "anna", "s3cret"),
                                     server.url("/list-refused.bin", "anna", "wrong"),
                                     m_python->url("/list-second.bin"), m_python->url("/list-missing.bin")};
    const QString listPath = m_user->path(QStringLiteral("links.txt"));
    QVERIFY(peerWrite(listPath, links.join("\n") + "\n"));

    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), QStringLiteral("--url-list"), listPath}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 3, qPrintable(QString("exit %1: %2").arg(run.exitCode).arg(run.err)));
    // The reason of the first link that failed, in the list's order.
    QVERIFY2(run.err.contains("Access denied"), run.err.constData());
    // Rebuilt at each poll, or a finished row would be counted again each time. All four links
    // have "/list-" in their URLs, which keeps other rows out of the count.
    QList<E2eDownloadRow> rows;
    QVERIFY2(QTest::qWaitFor([&] {
        rows.clear();
        for (const E2eDownloadRow& r : m_user->downloads())
            if (r.id > m_lastId && r.url.contains(QLatin1String("/list-")) && (r.completed() || r.errorCode != 0))
                rows << r;
        return rows.size() == 4;
    }, PeerDownloadMs), qPrintable(m_user->logTail()));
    // The list's own row too.
    for (const E2eDownloadRow& r : m_user->downloads())
        m_lastId = std::max(m_lastId, r.id);
    // Finds a link's row by the end of its URL. A default row stands for no match, though the four
    // rows have been counted by then.
    const auto rowOf = [&](const char* name) {
        for (const E2eDownloadRow& r : std::as_const(rows))
            if (r.url.endsWith(QLatin1String(name)))
                return r;
        return E2eDownloadRow();
    };
    QVERIFY(rowOf("/list-first.bin").completed() && rowOf("/list-second.bin").completed());
    QVERIFY(!rowOf("/list-refused.bin").completed() && !rowOf("/list-missing.bin").completed());
    QCOMPARE(rowOf("/list-missing.bin").errorCode, 404);
    // The first file's matches come before the second's, so at(0) and at(1) are known once there
    // are two. Two copies of the first and none of the second would still fail the comparison
    // below.
    const QStringList landed = peerFilesNamed(m_user->downloadsDir(), "list-first.bin") +
                               peerFilesNamed(m_user->downloadsDir(), "list-second.bin");
    QVERIFY2(landed.size() == 2, qPrintable(landed.join(" | ")));
    QVERIFY(e2eFileHolds(landed.at(0), first));
    QVERIFY(e2eFileHolds(landed.at(1), second));
    // The trailing star makes this cover a leftover with a suffix added to the name, not only the
    // finished file.
    QVERIFY(peerFilesNamed(m_user->downloadsDir(), "list-refused.bin*").isEmpty());
    QVERIFY(peerFilesNamed(m_user->downloadsDir(), "list-missing.bin*").isEmpty());
}

// The same kind of torrent in the three forms a user may hand over: a local path, a file URL, and
// a magnet link, which holds no file list and leaves vlt to get that from the peer.
void TestE2ePeerDownloads::torrentFromAria2cArrivesWhole_data()
{
    QTest::addColumn<QString>("given");
    QTest::newRow("path") << "path";
    QTest::newRow("file URL") << "file";
    QTest::newRow("magnet link") << "magnet";
}

void TestE2ePeerDownloads::torrentFromAria2cArrivesWhole()
{
    QFETCH(QString, given);
    E2E_REQUIRE(E2eTorrentSeeder::missing());
    QTemporaryDir folder;
    // The name is part of a torrent's info hash. "path" and "file" are both four letters long and
    // so share seed 804 and the same payload; the name keeps them two different torrents and two
    // different files on disk.
    const QString name = "seeded-" + given + ".bin";
    const QByteArray payload = e2ePayload(6 << 20, 800 + given.size());
    QVERIFY(peerWrite(folder.filePath(name), payload));
    // Declared after the folder, so the seeder is gone before the folder it reads from is removed.
    E2eTorrentSeeder seeder(folder.path(), name);
    QVERIFY2(seeder.start(), qPrintable(seeder.errorString()));
    const QString link = given == QLatin1String("path") ? seeder.torrentPath()
                       : given == QLatin1String("file") ? QUrl::fromLocalFile(seeder.torrentPath()).toString()
                                                        : seeder.magnetUri();
    E2eUser::Run run;
    const E2eDownloadRow row = handOver(link, &run);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(row.completed(), qPrintable(m_user->logTail() + '\n' + seeder.log().join('\n')));
    // Shows that the torrent module took the link. The byte check below then tells the seeded file
    // from a mere copy of the .torrent.
    QCOMPARE(row.moduleUid, QStringLiteral("downloadstorrent"));
    QVERIFY(e2eFileHolds(m_user->downloadsDir() + '/' + name, payload));
}

// The enum goes into the table as an int and is turned back into the enum where the playlists are
// made.
void TestE2ePeerDownloads::hlsMasterLandsAsOnePlayableFile_data()
{
    QTest::addColumn<int>("segments");
    QTest::addColumn<QString>("server");
    QTest::newRow("MPEG-TS") << int(E2eHlsMaker::MpegTs) << QStringLiteral("nginx");
    QTest::newRow("fMP4") << int(E2eHlsMaker::Fmp4) << QStringLiteral("nginx");
    // It writes a head and its body apart: the master must still be asked for once.
    QTest::newRow("MPEG-TS, python3 -m http.server") << int(E2eHlsMaker::MpegTs) << QStringLiteral("python");
}

void TestE2ePeerDownloads::hlsMasterLandsAsOnePlayableFile()
{
    QFETCH(int, segments);
    QFETCH(QString, server);
    const bool python = server == QLatin1String("python");
    E2E_REQUIRE(E2eHlsMaker::missing());
    E2E_REQUIRE(python ? E2ePythonHttpServer::missing() : E2eNginx::missing());
    constexpr int Seconds = 18;
    // Named after the segment kind, so both MPEG-TS rows use the same folder and the second makes
    // its files there anew.
    const QString folder = m_webRoot.filePath(QStringLiteral("hls-%1").arg(segments));
    QString error;
    QVERIFY2(E2eHlsMaker::make(folder, E2eHlsMaker::Segments(segments), Seconds, &error), qPrintable(error));
    // The landed name is not known beforehand, so the folder is listed before and after, and what
    // was added is taken as the result.
    const QStringList before = QDir(m_user->downloadsDir()).entryList(QDir::Files);
    E2eUser::Run run;
    const QByteArray master = "/hls-" + QByteArray::number(segments) + "/master.m3u8";
    const E2eDownloadRow row =
        handOver(QString::fromLatin1(python ? m_python->url(master) : m_nginx->url(master)), &run);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(row.completed(), qPrintable(row.errorCategory + ' ' + QString::number(row.errorCode) + '\n'
                                         + m_user->logTail()));
    // Only the start of the module's name is checked, so any module with that prefix may do the
    // work.
    QVERIFY2(row.moduleUid.startsWith(QStringLiteral("downloadshls")), qPrintable(row.moduleUid));
    QStringList added = QDir(m_user->downloadsDir()).entryList(QDir::Files);
    for (const QString& f : before)
        added.removeAll(f);
    // Exactly one new file: a segment or a separate sound track left beside the result would make
    // it more.
    QVERIFY2(added.size() == 1, qPrintable(added.join(" | ")));
    // The larger variant, whole, with its sound.
    const QString landed = m_user->downloadsDir() + '/' + added.first();
    const PeerProbe probe = peerProbe(landed);
    QCOMPARE(probe.streams, (QStringList{"audio", "video 320"}));
    // Segment borders and sound frames need not end on the exact second, so 17.3 passes for 18
    // while 16.9 does not.
    QVERIFY2(qAbs(probe.seconds - Seconds) < 1.0, qPrintable(QString::number(probe.seconds)));
    // MPEG-TS segments end to end are the file, with no remux; fMP4 pieces are made one MP4.
    const QByteArray joined = peerJoinedSegments(folder + QStringLiteral("/v0/index.m3u8"));
    QVERIFY(!joined.isEmpty());
    QFile file(landed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Checks both ways: for MPEG-TS the file must equal the joined segments, and for fMP4 it must
    // differ from them, since equal bytes would mean the pieces were only strung together.
    QCOMPARE(file.readAll() == joined, segments == E2eHlsMaker::MpegTs);
    if (python) {
        // The hand-over's query, then each HLS download the build tries, read that one answer.
        const QStringList log = m_python->requestLog();
        // The space after the path ends it, so a longer path that starts the same is not counted.
        // Only this row asks python for a master, so the log of the whole run can be used.
        QCOMPARE(log.filter(QString::fromLatin1("\"GET " + master + " ")).size(), 1);
    }
}

QTEST_MAIN(TestE2ePeerDownloads)
#include "tst_e2epeerdownloads.moc"
