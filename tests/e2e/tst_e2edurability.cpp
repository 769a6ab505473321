#include <QtTest>

#include "e2edesktop.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2etorrentseeder.h"
#include "e2euser.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

const int DurabilityRunMs = e2eScaledMs(120000);

// One traced call: the thread, the call's name and its first argument as
// strace -y shows it ("12</path>" for a descriptor, the quoted text of a name).
struct TracedCall
{
    QString name;
    QString arguments;
};

// The calls in the order they began; a call another thread interrupted
// ("<unfinished ...>") counts where it began, its "resumed" half not again.
QList<TracedCall> readTrace(const QString& path)
{
    QList<TracedCall> calls;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    static const QRegularExpression call(QStringLiteral("^\\d+\\s+[\\d:.]+\\s+(\\w+)\\((.*)$"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = call.match(QString::fromUtf8(line));
        if (m.hasMatch())
            calls.append({m.captured(1), m.captured(2)});
    }
    return calls;
}

qsizetype firstCall(const QList<TracedCall>& calls, const QStringList& names, const QString& argumentsPart,
                    qsizetype from = 0)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < calls.size(); ++i)
        if (names.contains(calls.at(i).name) && calls.at(i).arguments.contains(argumentsPart))
            return i;
    return -1;
}

QString listed(const QList<TracedCall>& calls)
{
    QStringList lines;
    for (const TracedCall& c : calls)
        lines << c.name + "(" + c.arguments;
    return lines.join('\n');
}

const QString TracedCalls = QStringLiteral("trace=fdatasync,fsync,syncfs,rename,renameat,renameat2");

// The file's data flushed (by itself or with its file system), then its
// rename from the partial name, then its folder, then the database's sync.
void verifyFlushOrder(const QList<TracedCall>& calls, const QString& partial, const QString& folder)
{
    const qsizetype dataFlush = firstCall(calls, {"fdatasync", "fsync"}, "<" + partial + ">");
    const qsizetype systemFlush = firstCall(calls, {"syncfs"}, "<" + folder);
    const qsizetype flush = dataFlush < 0 || (systemFlush >= 0 && systemFlush < dataFlush) ? systemFlush : dataFlush;
    const qsizetype rename = firstCall(calls, {"rename", "renameat", "renameat2"}, "\"" + partial + "\"");
    const qsizetype folderFlush = firstCall(calls, {"fsync"}, "<" + folder + ">", rename);
    const qsizetype databaseSync = firstCall(calls, {"fdatasync", "fsync"}, "/db.sqlite", folderFlush);
    QVERIFY2(flush >= 0, qPrintable(listed(calls)));
    QVERIFY2(rename > flush, qPrintable(listed(calls)));
    QVERIFY2(folderFlush > rename, qPrintable(listed(calls)));
    QVERIFY2(databaseSync > folderFlush, qPrintable(listed(calls)));
}

// The children of a process: the program strace runs.
QList<qint64> childrenOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& id : file.readAll().simplified().split(' '))
            if (id.toLongLong() > 0)
                children << id.toLongLong();
    return children;
}

} // namespace

// A finished download survives a power cut: its data, its final name and its
// folder are on the disk before the database says it is finished, as the
// system calls of engineget show them.
class TestE2eDurability : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void flushesComeBeforeTheFinishedRecord();
    void torrentFlushesComeBeforeTheFinishedRecord();

private:
    QTemporaryDir m_root;
    std::unique_ptr<E2eNginx> m_nginx;
    QByteArray m_payload;
};

void TestE2eDurability::initTestCase()
{
    E2E_REQUIRE(E2eNginx::missing());
    E2E_REQUIRE(e2eMissingTools({QStringLiteral("strace")}));
    // A container without the right to trace cannot show the calls at all.
    if (QProcess::execute(QStringLiteral("strace"), {"-f", "-o", "/dev/null", "true"}) != 0)
        QSKIP("strace cannot trace here (no ptrace)");
    m_payload = e2ePayload(4 << 20, 133);
    QFile file(m_root.filePath(QStringLiteral("durable.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_payload) == m_payload.size());
    file.close();
    m_nginx = std::make_unique<E2eNginx>(m_root.path());
    QVERIFY2(m_nginx->start(), qPrintable(m_nginx->errorString()));
}

void TestE2eDurability::flushesComeBeforeTheFinishedRecord()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    const QString data = user.path(QStringLiteral("engineget"));
    const QString folder = user.path(QStringLiteral("engineget-downloads"));
    const QString trace = user.path(QStringLiteral("calls.trace"));
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(folder));

    QProcess engineget;
    QProcessEnvironment env = user.environment();
    // LeakSanitizer stops a traced process: the sanitized build leaves leaks to the other tests.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + "detect_leaks=0");
    engineget.setProcessEnvironment(env);
    engineget.setWorkingDirectory(user.path(QString()));
    engineget.start(QStringLiteral("strace"),
                    {"-f", "-tt", "-y", "-e", TracedCalls, "-o", trace,
                     E2eUser::program(QStringLiteral("engineget")), "--add", data, folder,
                     QString::fromLatin1(m_nginx->url("/durable.bin"))});
    QVERIFY2(engineget.waitForFinished(DurabilityRunMs), "engineget ends once its download has");
    QVERIFY2(engineget.exitStatus() == QProcess::NormalExit && engineget.exitCode() == 0,
             engineget.readAllStandardError().constData());
    QFile landed(folder + "/durable.bin");
    QVERIFY(landed.open(QIODevice::ReadOnly));
    QVERIFY(landed.readAll() == m_payload);

    verifyFlushOrder(readTrace(trace), folder + "/durable.bin.vltdownload", folder);
}

// The same for a torrent vlt fetches from aria2c: libtorrent's disk threads
// write the pieces, and none comes after the file's flush.
void TestE2eDurability::torrentFlushesComeBeforeTheFinishedRecord()
{
    E2E_REQUIRE(E2eTorrentSeeder::missing());
    QTemporaryDir source;
    const QByteArray payload = e2ePayload(8 << 20, 134);
    QFile file(source.filePath(QStringLiteral("seeded.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(payload) == payload.size());
    file.close();
    E2eTorrentSeeder seeder(source.path(), QStringLiteral("seeded.bin"));
    QVERIFY2(seeder.start(), qPrintable(seeder.errorString()));

    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    // Off, so that vlt sends nothing beyond the machine: the tracker names aria2c.
    QVERIFY(user.storeSettings({{"BtEnableDht", "0"}, {"BtEnableLsd", "0"}, {"BtEnablePortForwarding", "0"},
                                {"BtEnablePex", "0"}}));
    const QString trace = user.path(QStringLiteral("calls.trace"));
    // vlt started as the user starts it, under strace; LeakSanitizer would stop the traced process.
    const QString traced = user.path(QStringLiteral("traced-vlt"));
    QFile script(traced);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexport ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
                 "exec strace -f -tt -y -e " + TracedCalls.toUtf8() + ",write,writev,pwrite64,pwritev,pwritev2 -o '" + QFile::encodeName(trace) + "' '"
                 + QFile::encodeName(E2eUser::vltProgram()) + "' \"$@\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    user.useVlt(traced);
    auto strace = user.start({QStringLiteral("--hidden")});
    user.useVlt(E2eUser::vltProgram());
    QVERIFY2(user.waitUntilReady(1, DurabilityRunMs), qPrintable(user.logTail()));

    const E2eUser::Run run = user.run({QStringLiteral("-s"), seeder.torrentPath()}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const auto completed = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        return rows.size() == 1 && rows.first().completed();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(completed(), qPrintable(user.logTail() + '\n' + seeder.log().join('\n')),
                              DurabilityRunMs);
    QCOMPARE(user.downloads().first().moduleUid, QStringLiteral("downloadstorrent"));
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/seeded.bin"), payload));
    // vlt ends as at a logout; strace ends with it and has written every call.
    const QList<qint64> programs = childrenOf(strace->processId());
    QCOMPARE(programs.size(), 1);
    QCOMPARE(::kill(pid_t(programs.first()), SIGTERM), 0);
    QVERIFY2(strace->waitForFinished(60000), "vlt ends at SIGTERM");

    const QString folder = QFileInfo(user.downloadsDir()).canonicalFilePath();
    const QString partial = folder + "/seeded.bin.vltdownload";
    const QList<TracedCall> calls = readTrace(trace);
    verifyFlushOrder(calls, partial, folder);
    const QStringList writes = {"write", "writev", "pwrite64", "pwritev", "pwritev2"};
    const qsizetype flush = firstCall(calls, {"fdatasync", "fsync", "syncfs"}, "<" + partial + ">");
    QVERIFY2(firstCall(calls, writes, "<" + partial + ">") >= 0, "the pieces' writes are traced");
    QVERIFY2(firstCall(calls, writes, "<" + partial + ">", flush) < 0, qPrintable(listed(calls)));
}

QTEST_GUILESS_MAIN(TestE2eDurability)
#include "tst_e2edurability.moc"
