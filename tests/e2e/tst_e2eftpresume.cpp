#include <QtTest>

#include "e2edesktop.h"
#include "e2eftpserver.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2euser.h"
#include "pyftpdlibserver.h"

#include <QDateTime>
#include <QRegularExpression>
#include <memory>

namespace {

constexpr qint64 FtpResumeSize = qint64(64) << 20;
// Some 8 s for the whole file, so that a kill finds it partly there.
constexpr qint64 FtpResumeRate = qint64(8) << 20;
const QString FtpResumeUser = QStringLiteral("vltuser");
const QString FtpResumePassword = QStringLiteral("vltpass");

// What pyftpdlib sent of each RETR from line `from` of its log on: the bytes of each
// transfer it logged whole ("RETR /root/f completed=1 bytes=123 ...").
QList<qint64> ftpWholeRetrBytes(const E2eFtpServer& server, qsizetype from)
{
    static const QRegularExpression whole(QStringLiteral(" RETR .* completed=1 bytes=(\\d+) "));
    QList<qint64> bytes;
    const QStringList lines = server.log().mid(from);
    for (const QString& line : lines) {
        const auto m = whole.match(line);
        if (m.hasMatch())
            bytes.append(m.captured(1).toLongLong());
    }
    return bytes;
}

QStringList ftpCommandsOf(const E2eFtpServer& server, const QString& verb, qsizetype from)
{
    QStringList out;
    const QStringList all = server.commands().mid(from);
    for (const QString& c : all)
        if (c.startsWith(verb + QLatin1Char(' ')))
            out.append(c);
    return out;
}

// The download folder's one file, under whatever name it has while it downloads.
QString ftpPartialFile(const E2eUser& user)
{
    const QStringList names = QDir(user.downloadsDir()).entryList(QDir::Files);
    return names.size() == 1 ? user.downloadsDir() + QLatin1Char('/') + names.first() : QString();
}

// One connection writes the file in order: a block that holds its bytes at `offset` holds
// (nearly) everything before it too.
bool ftpFileHoldsAt(const QString& path, const QByteArray& data, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    return file.read(64 << 10) == data.mid(offset, 64 << 10);
}

bool writeFtpFile(const QString& path, const QByteArray& data, const QDateTime& time)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    return f.setFileTime(time, QFileDevice::FileModificationTime);
}

} // namespace

// An FTP download that outlives vlt: killed with SIGKILL mid-way and started again as
// autorun starts it, it asks the server for the rest only; a file changed meanwhile
// starts over once, and the log says so. A server that goes away mid-way is retried,
// and the retry resumes too.
class TestE2eFtpResume : public QObject
{
    Q_OBJECT
private slots:
    void init() { E2E_REQUIRE(E2eFtpServer::missing()); }
    void killedDownloadResumesOrStartsOverOnce_data();
    void killedDownloadResumesOrStartsOverOnce();
    void aServerGoneMidwayIsRetriedAndResumed();
};

void TestE2eFtpResume::killedDownloadResumesOrStartsOverOnce_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("the same file") << false;
    // Same size, other bytes, a later time: only the time tells.
    QTest::newRow("changed while vlt was down") << true;
}

void TestE2eFtpResume::killedDownloadResumesOrStartsOverOnce()
{
    QFETCH(bool, changed);
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    const QString served = root.filePath("big.bin");
    const QByteArray before = e2ePayload(FtpResumeSize, 31);
    const QDateTime time = QDateTime::currentDateTimeUtc().addDays(-1);
    QVERIFY(writeFtpFile(served, before, time));
    E2eFtpServer server(root.path());
    server.addUser(FtpResumeUser, FtpResumePassword);
    server.setRate(FtpResumeRate);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    E2eUser user(desktop);
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const QString url = QString::fromLatin1(server.url("/big.bin", FtpResumeUser, FtpResumePassword));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QString partial;
    QTRY_VERIFY2_WITH_TIMEOUT(!(partial = ftpPartialFile(user)).isEmpty(), qPrintable(user.logTail()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(ftpFileHoldsAt(partial, before, before.size() / 3), qPrintable(user.logTail()),
                              120000);
    // Killed once the record counts bytes: a record of none starts over, as it must.
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloads().value(0).doneBytes > 0, qPrintable(user.logTail()), 60000);
    // The engine has recorded what the query learnt of the server.
    QCOMPARE(user.downloads().value(0).resumeSupport, 1);
    QVERIFY(e2eKill(*vlt));
    const qsizetype logLinesAtKill = server.log().size();
    const qsizetype commandsAtKill = server.commands().size();

    const QByteArray after = changed ? e2ePayload(FtpResumeSize, 32) : before;
    if (changed)
        QVERIFY(writeFtpFile(served, after, time.addSecs(3600)));
    vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(2, 120000), qPrintable(user.logTail()));
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloads().value(0).completed(), qPrintable(user.logTail()), 120000);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/big.bin"), after));
    QCOMPARE(QDir(user.downloadsDir()).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")});
    QCOMPARE(user.downloads().value(0).resumeSupport, 1);

    const QStringList rests = ftpCommandsOf(server, QStringLiteral("REST"), commandsAtKill);
    QCOMPARE(rests.size(), 1);
    const qint64 offset = rests.first().mid(5).toLongLong();
    QVERIFY2(offset >= before.size() / 4, qPrintable(rests.first()));
    const QStringList says = user.logLines().filter(QStringLiteral("downloading it again from the start"));
    // The transfers cut by the kill and by the change are logged as cut (completed=0).
    if (changed) {
        QCOMPARE(says.size(), 1);
        QVERIFY2(says.first().contains(QLatin1String("the file changed on the server")), qPrintable(says.first()));
        QCOMPARE(ftpCommandsOf(server, QStringLiteral("RETR"), commandsAtKill).size(), 2);
        QTRY_COMPARE(ftpWholeRetrBytes(server, logLinesAtKill), QList<qint64>{after.size()});
    } else {
        QVERIFY2(says.isEmpty(), qPrintable(says.join(QLatin1Char('\n'))));
        QCOMPARE(ftpCommandsOf(server, QStringLiteral("RETR"), commandsAtKill).size(), 1);
        QTRY_COMPARE(ftpWholeRetrBytes(server, logLinesAtKill), QList<qint64>{after.size() - offset});
    }
    QVERIFY(e2eTerminate(*vlt));
}

// The server goes away mid-way and comes back at the same address: the engine's automatic
// retry resumes the download from the bytes already on disk.
void TestE2eFtpResume::aServerGoneMidwayIsRetriedAndResumed()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    QTemporaryDir root;
    const QByteArray payload = e2ePayload(FtpResumeSize / 2, 34);
    QVERIFY(writeFtpFile(root.filePath("big.bin"), payload, QDateTime::currentDateTimeUtc().addDays(-1)));
    PyftpdlibServer::Options options;
    options.root = root.path();
    options.users = {{FtpResumeUser, FtpResumePassword}};
    options.writeLimit = FtpResumeRate;
    auto server = std::make_unique<PyftpdlibServer>(options);
    QVERIFY2(server->isRunning(), qPrintable(server->logText()));
    E2eUser user(desktop);
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const QString url = QString::fromLatin1(server->url("/big.bin", FtpResumeUser, FtpResumePassword));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QString partial;
    QTRY_VERIFY2_WITH_TIMEOUT(!(partial = ftpPartialFile(user)).isEmpty(), qPrintable(user.logTail()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(ftpFileHoldsAt(partial, payload, payload.size() / 3), qPrintable(user.logTail()),
                              120000);
    server->kill();
    // Failed with an error the engine retries, its resume support kept.
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloads().value(0).errorCode != 0, qPrintable(user.logTail()), 60000);
    const E2eDownloadRow failed = user.downloads().value(0);
    QCOMPARE(failed.errorCategory, QStringLiteral("QtNetworkError"));
    QCOMPARE(failed.resumeSupport, 1);

    options.port = server->port();
    options.writeLimit = 0;
    server = std::make_unique<PyftpdlibServer>(options);
    QVERIFY2(server->isRunning(), qPrintable(server->logText()));
    QTRY_VERIFY2_WITH_TIMEOUT(user.downloads().value(0).completed(), qPrintable(user.logTail()), 120000);
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/big.bin"), payload));
    const QStringList rests = server->commands().filter(QRegularExpression(QStringLiteral("^REST ")));
    QCOMPARE(rests.size(), 1);
    const qint64 offset = rests.first().mid(5).toLongLong();
    QVERIFY2(offset >= payload.size() / 4, qPrintable(rests.first()));
    QTRY_COMPARE(server->sent().size(), 1);
    QVERIFY(server->sent().first().completed);
    QCOMPARE(server->sent().first().bytes, payload.size() - offset);
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eFtpResume)
#include "tst_e2eftpresume.moc"
