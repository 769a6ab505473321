/*
 * Runs the real vlt on a virtual desktop and checks how it guards the folder it keeps its data in.
 * The tests share one desktop and one local web server from initTestCase, but each test, and each
 * data row, makes its own user, so no state passes between them. The download test fetches a file
 * behind a login, ends vlt, and only then reads file modes and logs. The other two prepare a data
 * folder first and then start vlt: a merely loose one has to be tightened, while one with a
 * foreign owner or a link in it has to make vlt exit with its contents unchanged.
 */
#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <QDirIterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PrivateDataStartMs = 120000;
constexpr int PrivateDataDownloadMs = 180000;
// Distinctive strings, so that finding one in a log is no chance match.
const QByteArray E2ePassword = "pa55-Wd-e2e-93f1";
const QByteArray E2eCookie = "c00kie-e2e-5b7a";

// Returns the whole st_mode, file type included, so callers mask with 07777 before comparing
// permissions. lstat makes a link report itself instead of its target. A path that can't be read
// gives 0, which equals none of the modes expected here, so a missing file fails a comparison.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Every entry below the folder with its permission bits, links not followed.
QMap<QString, QString> entriesBelow(const QString& root)
{
    // The map is sorted by relative path, so two snapshots compare equal whatever order the folder
    // was walked in. An entry reads like "100600 6 <milliseconds>". For a link the mode is its
    // own, but QFileInfo takes size and time from the target, so a write through the link shows up
    // too.
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries.insert(QDir(root).relativeFilePath(path),
                       QStringLiteral("%1 %2 %3")
                           .arg(modeOf(path), 0, 8)
                           .arg(info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    return entries;
}

} // namespace

// What a user stores stays theirs: a private data folder, no secret in the
// logs, and no start in a data folder that is not safe to use.
class TestE2ePrivateData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadWithLoginKeepsDataPrivateAndLogsClean();
    void looserDataFolderIsMadePrivate();
    void unsafeDataFolderIsRefused_data();
    void unsafeDataFolderIsRefused();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_www;
};

void TestE2ePrivateData::initTestCase()
{
    // A failure in initTestCase keeps the test functions from running, so a missing program is
    // reported once and by its path.
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    // The user's umask, which downloaded files follow and the program's own files do not.
    ::umask(022);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_www = std::make_unique<WwwTestServer>();
}

void TestE2ePrivateData::downloadWithLoginKeepsDataPrivateAndLogsClean()
{
    const QByteArray payload = e2ePayload(256 << 10, 7);
    const QByteArray authorization = "Basic " + QByteArray("joe:" + E2ePassword).toBase64();
    m_www->route("/private.bin", [&](const WwwTestServer::Request& request) {
        WwwTestServer::Response response;
        // The first branch answers with the challenge until the exact login arrives. The cookie is
        // added after the branch, so a refused request carries it as well.
        if (request.headers.value("authorization") != authorization) {
            response.status = 401;
            response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"e2e\"")));
        } else {
            response = WwwTestServer::fileResponse(request, payload, "\"p1\"");
        }
        response.headers.append(qMakePair(QByteArray("Set-Cookie"), "sid=" + E2eCookie + "; Path=/"));
        return response;
    });
    E2eUser user(*m_desktop);
    // Every line the program has, so a leak anywhere would show.
    QVERIFY(user.storeIniValue(QStringLiteral("logVerbosityLevel"), QStringLiteral("9")));
    // This is 2^64 - 1, a mask with all 64 bits set.
    QVERIFY(user.storeIniValue(QStringLiteral("logCategories"), QStringLiteral("18446744073709551615")));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, PrivateDataStartMs), qPrintable(user.logTail()));

    QUrl url(QString::fromLatin1(m_www->url("/private.bin")));
    url.setUserName(QStringLiteral("joe"));
    url.setPassword(QString::fromLatin1(E2ePassword));
    // toString() keeps the password in the URL, so the secret goes through the command line as
    // well as through the HTTP header. This second process has to end by itself with 0 while the
    // first one carries on with the download.
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url.toString()}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            for (const E2eDownloadRow& row : user.downloads())
                if (row.completed())
                    return true;
            return false;
        }(),
        qPrintable(user.logTail()), PrivateDataDownloadMs);
    // Proof that the login was really used. Had it never been sent, logs without it would show
    // nothing.
    bool sentLogin = false;
    for (const WwwTestServer::Request& request : m_www->requests())
        sentLogin = sentLogin || request.headers.value("authorization") == authorization;
    QVERIFY(sentLogin);
    // vlt has to be gone before the checks below, or files could still appear or change while the
    // folder is walked.
    int exitCode = -1;
    QVERIFY(e2eTerminate(*vlt, &exitCode));
    QCOMPARE(exitCode, 0);

    // The download is the user's: the umask they started with.
    const QString downloaded = user.downloadsDir() + QStringLiteral("/private.bin");
    QVERIFY(e2eFileHolds(downloaded, payload));
    // A new file asks for 0666, and umask 022 leaves 0644. The mask 07777 drops the file type but
    // keeps the setuid, setgid and sticky bits, so a stray one of those fails too.
    QCOMPARE(modeOf(downloaded) & 07777, mode_t(0644));

    // The data folder is the program's: 0700 folders, 0600 files, everywhere.
    const QString data = user.dataDir();
    QCOMPARE(modeOf(data) & 07777, mode_t(0700));
    QStringList loose;
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const mode_t mode = modeOf(path);
        // Anything that isn't a folder is held to 0600. A link, which lstat reports as 0777 on
        // Linux, would therefore be listed as loose.
        const mode_t wanted = S_ISDIR(mode) ? 0700 : 0600;
        if ((mode & 07777) != wanted)
            loose << QStringLiteral("%1 %2").arg(mode & 07777, 0, 8).arg(path);
        files += S_ISREG(mode) ? 1 : 0;
    }
    QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/db.sqlite")));
    // An empty folder would have no loose entries either; the count makes sure there was something
    // to check.
    QVERIFY(files >= 3);

    // No log file holds the password, the cookie or the Authorization value.
    QDirIterator logs(data + QStringLiteral("/logs"), QDir::Files, QDirIterator::Subdirectories);
    int logFiles = 0;
    while (logs.hasNext()) {
        QFile file(logs.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        ++logFiles;
        // Base64 hides the plain password from a text search, so the encoded login is looked for
        // separately, without its "Basic " prefix.
        for (const QByteArray& secret : {E2ePassword, E2eCookie, QByteArray("joe:" + E2ePassword).toBase64()})
            QVERIFY2(!text.contains(secret), qPrintable(file.fileName() + QLatin1String(": ") + secret));
    }
    QVERIFY(logFiles > 0);
    // The counterpart of the search above: the logs did record this traffic, so the missing
    // secrets aren't due to silent logging.
    QVERIFY2(user.logLines().join(QLatin1Char('\n')).contains(QStringLiteral("127.0.0.1")), "the logs name the host");
}

void TestE2ePrivateData::looserDataFolderIsMadePrivate()
{
    E2eUser user(*m_desktop);
    // As an older version left it.
    QVERIFY(user.storeIniValue(QStringLiteral("logVerbosityLevel"), QStringLiteral("1")));
    const QString data = user.dataDir();
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(data + QStringLiteral("/settings.ini")).constData(), 0644) == 0);
    // A subfolder with loose permissions shows that the tightening reaches below the top folder.
    QDir().mkpath(data + QStringLiteral("/cache"));
    QVERIFY(::chmod(QFile::encodeName(data + QStringLiteral("/cache")).constData(), 0755) == 0);

    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, PrivateDataStartMs), qPrintable(user.logTail()));
    QVERIFY(e2eTerminate(*vlt));
    QCOMPARE(modeOf(data) & 07777, mode_t(0700));
    QCOMPARE(modeOf(data + QStringLiteral("/cache")) & 07777, mode_t(0700));
    QCOMPARE(modeOf(data + QStringLiteral("/settings.ini")) & 07777, mode_t(0600));
    QVERIFY2(user.logLines().join(QLatin1Char('\n')).contains(QStringLiteral("the data folder was readable by others")),
             qPrintable(user.logTail()));
    // The user's own folders are not the program's to change.
    QCOMPARE(modeOf(user.downloadsDir()) & 07777, mode_t(0755));
}

void TestE2ePrivateData::unsafeDataFolderIsRefused_data()
{
    // The column names the entry that a link replaces. The row without a name takes the ownership
    // branch instead.
    QTest::addColumn<QString>("unsafe");
    QTest::newRow("owned by another user") << QString();
    QTest::newRow("db.sqlite is a link") << QStringLiteral("db.sqlite");
    QTest::newRow("settings.ini is a link") << QStringLiteral("settings.ini");
    QTest::newRow("logs is a link") << QStringLiteral("logs");
}

void TestE2ePrivateData::unsafeDataFolderIsRefused()
{
    QFETCH(QString, unsafe);
    E2eUser user(*m_desktop);
    const QString data = user.dataDir();
    QVERIFY(QDir().mkpath(data));
    // 0755 is a mode vlt tightens in a folder it accepts, as looserDataFolderIsMadePrivate shows.
    // Finding it unchanged afterwards means the refusal came before any repair.
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    // The path the error output has to mention: the folder itself for a wrong owner, the link for
    // the other rows.
    QString named = data;
    // Where a planted link would point: somebody else's file or folder.
    const QString target = user.path(QStringLiteral("elsewhere-") + unsafe);
    if (unsafe.isEmpty()) {
        if (::geteuid() != 0)
            QSKIP("giving the folder to another user needs root");
        // Only root gets here, so any owner other than 0 is a different user.
        QVERIFY(::chown(QFile::encodeName(data).constData(), 65534, 65534) == 0);
    } else {
        // The target is of the kind the link's name calls for, a folder for logs and a file
        // otherwise, so that being a link is the only thing wrong with it.
        if (unsafe == QLatin1String("logs"))
            QVERIFY(QDir().mkpath(target));
        else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("theirs") == 6);
        }
        // The user's settings.ini is there already: the link takes its place.
        QFile::remove(data + QLatin1Char('/') + unsafe);
        // QFile::link doesn't replace an existing entry, hence the removal first. Its result is
        // ignored because the entry need not exist, as db.sqlite may not before a first start.
        QVERIFY(QFile::link(target, data + QLatin1Char('/') + unsafe));
        named = data + QLatin1Char('/') + unsafe;
    }
    // All below the XDG data folder, and whatever a link points to.
    const auto before = entriesBelow(user.path(QStringLiteral("data")));
    // Only the logs row has a folder to list here. For a file, or for the ownership row where no
    // target exists, both snapshots are empty, which is why the file's bytes are kept separately.
    const auto targetBefore = entriesBelow(target);
    const QByteArray targetBytes = unsafe == QLatin1String("logs") ? QByteArray() : [&] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const mode_t modeBefore = modeOf(data);

    // run() and not start(): vlt is expected to refuse and end by itself.
    const E2eUser::Run run = user.run({QStringLiteral("--hidden")}, 60000);
    QVERIFY(run.ended);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
    // Changed nothing: no file made, no mode tightened, no link followed.
    QCOMPARE(modeOf(data), modeBefore);
    QCOMPARE(entriesBelow(user.path(QStringLiteral("data"))), before);
    QCOMPARE(entriesBelow(target), targetBefore);
    if (!unsafe.isEmpty() && unsafe != QLatin1String("logs")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), targetBytes);
        // The test created this file under umask 022, so 0644 is its untouched mode; 0600 would
        // mean vlt had tightened it through the link.
        QCOMPARE(modeOf(target) & 07777, mode_t(0644));
    }
    if (unsafe.isEmpty())
        QVERIFY(::chown(QFile::encodeName(data).constData(), ::geteuid(), ::getegid()) == 0);
}

QTEST_MAIN(TestE2ePrivateData)
#include "tst_e2eprivatedata.moc"
