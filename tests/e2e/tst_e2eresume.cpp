#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 E2eResumeSize = qint64(256) << 20;
constexpr qint64 E2eResumeBlock = 64 << 10;
const QByteArray E2eResumeEtag = "\"r1\"";

// The blocks of the file that already hold the payload's bytes.
QBitArray heldBlocks(const QString& path, const QByteArray& data)
{
    QBitArray held(int(data.size() / E2eResumeBlock));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return held;
    for (int i = 0; i < held.size(); ++i) {
        const QByteArray block = file.read(E2eResumeBlock);
        if (block.size() < E2eResumeBlock)
            break;
        const char* expected = data.constData() + i * E2eResumeBlock;
        held.setBit(i, std::memcmp(block.constData(), expected, size_t(block.size())) == 0);
    }
    return held;
}

// The share of a few blocks spread over the file that hold their bytes: cheap
// enough to ask often while the file grows.
double sampledProgress(const QString& path, const QByteArray& data)
{
    constexpr int samples = 128;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int held = 0;
    for (int i = 0; i < samples; ++i) {
        const qint64 at = data.size() / samples * i;
        if (!file.seek(at))
            break;
        const QByteArray bytes = file.read(4096);
        held += bytes.size() == 4096 && std::memcmp(bytes.constData(), data.constData() + at, 4096) == 0;
    }
    return double(held) / samples;
}

// Bytes from `offset` on, up to `last` (-1: the end), that the file held already: what a request of that
// range fetches again.
qint64 heldFrom(const QBitArray& held, qint64 offset, qint64 last)
{
    qint64 bytes = 0;
    qint64 block = (offset + E2eResumeBlock - 1) / E2eResumeBlock;
    const qint64 end = last < 0 ? held.size() : std::min<qint64>(held.size(), (last + 1) / E2eResumeBlock);
    for (; block < end && held.testBit(int(block)); ++block)
        bytes += E2eResumeBlock;
    return bytes;
}

QString resumeRequestsText(const QList<WwwTestServer::Request>& requests)
{
    QStringList lines;
    for (const WwwTestServer::Request& r : requests)
        lines.append(QStringLiteral("%1 %2-%3 if-range %4")
                         .arg(QString::fromLatin1(r.method))
                         .arg(r.rangeFirst)
                         .arg(r.rangeLast)
                         .arg(QString::fromLatin1(r.headers.value("if-range"))));
    return lines.join(QLatin1String("; "));
}

qint64 countHeld(const QBitArray& held)
{
    return qint64(held.count(true)) * E2eResumeBlock;
}

// Why the requests of a run started over a file that held `held` do not
// resume it; empty when they do. Each asks for a range of the same resource,
// and together they fetch again no more than half of what the file held:
// only what reached the disk after the engine's last record of it.
QString notResumed(const QList<WwwTestServer::Request>& requests, const QBitArray& held)
{
    qint64 fetchedAgain = 0;
    int gets = 0;
    for (const WwwTestServer::Request& request : requests) {
        if (request.method != "GET")
            continue;
        ++gets;
        if (request.rangeFirst <= 0 || request.headers.value("if-range") != E2eResumeEtag)
            return QStringLiteral("not a resumption of the %1 bytes held: %2")
                .arg(countHeld(held))
                .arg(resumeRequestsText(requests));
        fetchedAgain += heldFrom(held, request.rangeFirst, request.rangeLast);
    }
    qInfo("%lld bytes held, %lld of them fetched again", countHeld(held), fetchedAgain);
    if (gets == 0)
        return QStringLiteral("the run asked for nothing");
    if (fetchedAgain > countHeld(held) / 2)
        return QStringLiteral("%1 of the %2 bytes held fetched again: %3")
            .arg(fetchedAgain)
            .arg(countHeld(held))
            .arg(resumeRequestsText(requests));
    return {};
}

// The file in the download folder while it downloads, under whatever name.
QString e2eResumePartial(const E2eUser& user)
{
    const QStringList names = QDir(user.downloadsDir()).entryList(QDir::Files);
    return names.isEmpty() ? QString() : user.downloadsDir() + QLatin1Char('/') + names.first();
}

} // namespace

// A download that outlives the program: vlt killed mid-way, started again as
// autorun starts it, resumes the stored download where its file stood.
class TestE2eResume : public QObject
{
    Q_OBJECT
private slots:
    void killedTwiceResumesWhereItStood();
    void changedWhileKilledStopsAsChanged();
};

void TestE2eResume::killedTwiceResumesWhereItStood()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    WwwTestServer www;
    const QByteArray payload = e2ePayload(E2eResumeSize, 7);
    // Up to four connections of 3.2 MB/s each: some 20 s for the whole file.
    www.serveFile("/huge.bin", payload, 32 << 10, E2eResumeEtag);
    const QString url = QString::fromLatin1(www.url("/huge.bin"));
    E2eUser user(desktop);
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());

    QString partial;
    QTRY_VERIFY2_WITH_TIMEOUT(!(partial = e2eResumePartial(user)).isEmpty(), qPrintable(user.logTail()), 60000);

    // The blocks the file held at the last kill, and where the run since began in the server's log.
    QBitArray held;
    qsizetype runFirstRequest = -1;
    for (int round = 1; round <= 2; ++round) {
        QTRY_VERIFY2_WITH_TIMEOUT(sampledProgress(partial, payload) >= round / 3.0, qPrintable(user.logTail()),
                                  120000);
        QVERIFY(e2eKill(*vlt));
        if (runFirstRequest >= 0) {
            const QString fault = notResumed(www.requests().mid(runFirstRequest), held);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        const QBitArray now = heldBlocks(partial, payload);
        QVERIFY2(countHeld(now) > countHeld(held), "the file grew since the last start");
        held = now;
        runFirstRequest = www.requests().size();
        const int readyBefore = int(user.logLines().count(QString::fromLatin1(E2eReadyLine)));
        vlt = user.start({QStringLiteral("--hidden")});
        QVERIFY2(user.waitUntilReady(readyBefore + 1, 120000), qPrintable(user.logTail()));
    }

    const auto completed = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        return rows.size() == 1 && rows.first().completed();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(completed(), qPrintable(user.logTail()), 180000);
    const QString fault = notResumed(www.requests().mid(runFirstRequest), held);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(e2eFileHolds(user.downloadsDir() + QStringLiteral("/huge.bin"), payload));
    QVERIFY(e2eTerminate(*vlt));
}

// The server's file changed while vlt was down, with the same size and date:
// only the ETag tells. The restart asks to resume, the server's If-Range
// refuses, and the download stops as changed on the server (restarting it is
// the user's choice) with the old bytes untouched: none of the new file is
// written after them.
void TestE2eResume::changedWhileKilledStopsAsChanged()
{
    constexpr qint64 size = qint64(48) << 20;
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    WwwTestServer www;
    const QByteArray before = e2ePayload(size, 11);
    // Four connections of 0.8 MB/s: a third of the file takes some 5 s, long
    // enough for the running record to be written with its progress.
    www.serveFile("/changed.bin", before, 8 << 10, E2eResumeEtag);
    const QString url = QString::fromLatin1(www.url("/changed.bin"));
    E2eUser user(desktop);
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));
    const E2eUser::Run run = user.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QString partial;
    QTRY_VERIFY2_WITH_TIMEOUT(!(partial = e2eResumePartial(user)).isEmpty(), qPrintable(user.logTail()), 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(sampledProgress(partial, before) >= 1 / 3.0, qPrintable(user.logTail()), 120000);
    QVERIFY(e2eKill(*vlt));
    const qint64 heldAtKill = countHeld(heldBlocks(partial, before));

    www.serveFile("/changed.bin", e2ePayload(size, 12), 8 << 10, "\"r2\"");
    const qsizetype firstRequest = www.requests().size();
    vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(2, 120000), qPrintable(user.logTail()));
    const auto stopped = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        return rows.size() == 1 && rows.first().errorCode != 0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(stopped(), qPrintable(user.logTail()), 60000);
    const E2eDownloadRow row = user.downloads().first();
    QCOMPARE(row.errorCategory, QStringLiteral("AbstractDownloadError"));
    QCOMPARE(row.errorCode, 2);
    QVERIFY(!row.completed());
    const QList<WwwTestServer::Request> requests = www.requests().mid(firstRequest);
    QVERIFY2(!requests.isEmpty() && std::all_of(requests.cbegin(), requests.cend(),
                                                [](const WwwTestServer::Request& r) {
                                                    return r.rangeFirst > 0 &&
                                                           r.headers.value("if-range") == E2eResumeEtag;
                                                }),
             qPrintable("not a resumption of the stored bytes: " + resumeRequestsText(requests)));
    QCOMPARE(countHeld(heldBlocks(partial, before)), heldAtKill);
    QVERIFY(!QFile::exists(user.downloadsDir() + QStringLiteral("/changed.bin")));
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eResume)
#include "tst_e2eresume.moc"

