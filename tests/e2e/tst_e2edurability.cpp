#include <QtTest>

#include "e2edesktop.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2erequiredtools.h"
#include "e2euser.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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
                    {"-f", "-tt", "-y", "-e", "trace=fdatasync,fsync,syncfs,rename,renameat,renameat2", "-o", trace,
                     E2eUser::program(QStringLiteral("engineget")), "--add", data, folder,
                     QString::fromLatin1(m_nginx->url("/durable.bin"))});
    QVERIFY2(engineget.waitForFinished(DurabilityRunMs), "engineget ends once its download has");
    QVERIFY2(engineget.exitStatus() == QProcess::NormalExit && engineget.exitCode() == 0,
             engineget.readAllStandardError().constData());
    QFile landed(folder + "/durable.bin");
    QVERIFY(landed.open(QIODevice::ReadOnly));
    QVERIFY(landed.readAll() == m_payload);

    const QList<TracedCall> calls = readTrace(trace);
    const QString partial = folder + "/durable.bin.vltdownload";
    const qsizetype dataFlush = firstCall(calls, {"fdatasync", "fsync", "syncfs"}, "<" + partial + ">");
    const qsizetype rename = firstCall(calls, {"rename", "renameat", "renameat2"}, "\"" + partial + "\"");
    const qsizetype folderFlush = firstCall(calls, {"fsync"}, "<" + folder + ">", rename);
    const qsizetype databaseSync = firstCall(calls, {"fdatasync", "fsync"}, "/db.sqlite", folderFlush);
    QVERIFY2(dataFlush >= 0, qPrintable(listed(calls)));
    QVERIFY2(rename > dataFlush, qPrintable(listed(calls)));
    QVERIFY2(folderFlush > rename, qPrintable(listed(calls)));
    QVERIFY2(databaseSync > folderFlush, qPrintable(listed(calls)));
}

QTEST_GUILESS_MAIN(TestE2eDurability)
#include "tst_e2edurability.moc"
