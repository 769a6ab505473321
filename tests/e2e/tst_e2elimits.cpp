#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

namespace {

constexpr int E2eLimitsDownloads = 20;
constexpr int E2eLimitsConnections = 4;

} // namespace

// The engine's limits as a user sets them before a start.
class TestE2eLimits : public QObject
{
    Q_OBJECT
private slots:
    void twentyDownloadsShareFourConnections();
};

void TestE2eLimits::twentyDownloadsShareFourConnections()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    WwwTestServer www;
    // Slow enough that all twenty wait for a connection at once.
    QList<QByteArray> payloads;
    QStringList urls;
    for (int i = 0; i < E2eLimitsDownloads; ++i) {
        payloads.append(e2ePayload(3 << 20, 100 + i));
        const QByteArray path = "/file" + QByteArray::number(i) + ".bin";
        www.serveFile(path, payloads.last(), 16 << 10);
        urls.append(QString::fromLatin1(www.url(path)));
    }
    E2eUser user(desktop);
    // The current traffic mode (High) holds the limits; they are copied into
    // the engine's own at each start.
    QVERIFY(user.storeSettings({{QStringLiteral("High_MaxConnections"), QString::number(E2eLimitsConnections)},
                                {QStringLiteral("High_MaxDownloads"), QString::number(E2eLimitsConnections)}}));
    // Twenty starts hand their links over at once, each a whole program to
    // load: on a loaded machine the last answers come later than the
    // default bound, which is not what this test is about.
    QVERIFY(user.storeIniValue(QStringLiteral("handOverTimeoutMs"), QString::number(e2eScaledMs(60000))));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, 120000), qPrintable(user.logTail()));

    QList<QStringList> starts;
    for (const QString& url : std::as_const(urls))
        starts.append({QStringLiteral("-s"), url});
    const QList<E2eUser::Run> runs = user.runAll(starts, 120000);
    for (const E2eUser::Run& run : runs) {
        QVERIFY(run.ended);
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    const auto completed = [&] {
        const QList<E2eDownloadRow> rows = user.downloads();
        return rows.size() == E2eLimitsDownloads
            && std::all_of(rows.begin(), rows.end(), [](const E2eDownloadRow& row) { return row.completed(); });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(completed(), qPrintable(user.logTail()), 240000);
    for (int i = 0; i < E2eLimitsDownloads; ++i)
        QVERIFY2(e2eFileHolds(user.downloadsDir() + QStringLiteral("/file%1.bin").arg(i), payloads.at(i)),
                 qPrintable(urls.at(i)));
    QStringList log;
    for (const WwwTestServer::Request& r : www.requests())
        log.append(QStringLiteral("%1 %2 %3-")
                       .arg(QString::fromLatin1(r.method), QString::fromLatin1(r.path))
                       .arg(r.rangeFirst));
    QVERIFY2(www.maxConcurrent() <= E2eLimitsConnections,
             qPrintable(QStringLiteral("%1 connections at once: %2; the requests in order: %3")
                            .arg(www.maxConcurrent())
                            .arg(QString::fromLatin1(www.peakRequests().join(", ")))
                            .arg(log.join(QLatin1String(", ")))));
    // The limit is used, not only kept.
    QCOMPARE(www.maxConcurrent(), E2eLimitsConnections);
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eLimits)
#include "tst_e2elimits.moc"

