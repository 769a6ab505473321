#include <QtTest>

#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <QDirIterator>
#include <algorithm>
#include <memory>

namespace {

constexpr int ManyLinksCount = 2000;
// Bounds of the whole batch, scaled where the build runs slower (sanitizers).
constexpr int ManyLinksStartMs = 120000;
constexpr int ManyLinksDoneMs = 420000;

// How often each file of `bodies` landed below `folder`; the first file that
// is none of them, or holds other bytes, in `wrong`.
QHash<QString, int> landedFiles(const QString& folder, const QHash<QString, QByteArray>& bodies, QString* wrong)
{
    QHash<QString, int> seen;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QFileInfo(path).fileName();
        if (wrong->isEmpty() && (!bodies.contains(name) || !e2eFileHolds(path, bodies.value(name))))
            *wrong = path;
        ++seen[name];
    }
    return seen;
}

} // namespace

// A user hands vlt a file of 2,000 links on its command line: every file
// lands whole and the list keeps each of them as finished.
class TestE2eManyLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void twoThousandLinksAtOnce();
    void sixteenAtOnceAsTheUserSet();
    void listHandedToTheRunningVlt_data();
    void listHandedToTheRunningVlt();
    void idsStayUniqueAfterAKillRightAfterTheAdd();

private:
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_www;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<QProcess> m_vlt;
    QHash<QString, QByteArray> m_bodies;
};

void TestE2eManyLinks::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_www = std::make_unique<WwwTestServer>();
    // As web servers do: the engine's transfers meet kept connections.
    m_www->setKeepAlive(true);
    for (int i = 0; i < ManyLinksCount; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0'));
        // A text head: random bytes that happen to read as a torrent would become one.
        QByteArray body = "file " + name.toLatin1() + "\n";
        body += e2ePayload(4096 - body.size(), quint64(100 + i));
        m_bodies.insert(name, body);
        m_www->serveFile("/" + name.toLatin1(), m_bodies.value(name));
    }
    m_user = std::make_unique<E2eUser>(*m_desktop);
}

void TestE2eManyLinks::cleanupTestCase()
{
    if (m_vlt)
        e2eTerminate(*m_vlt);
}

void TestE2eManyLinks::twoThousandLinksAtOnce()
{
    const QString listPath = m_user->path(QStringLiteral("links.txt"));
    QSet<QString> urls;
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (auto it = m_bodies.cbegin(); it != m_bodies.cend(); ++it) {
            const QString url = QString::fromLatin1(m_www->url("/" + it.key().toLatin1()));
            urls.insert(url);
            list.write(url.toUtf8() + '\n');
        }
    }
    QElapsedTimer clock;
    clock.start();
    m_vlt = m_user->start({QStringLiteral("--hidden"), QStringLiteral("-s"), QStringLiteral("--url-list"), listPath});
    QVERIFY2(m_user->waitUntilReady(1, e2eScaledMs(ManyLinksStartMs)), qPrintable(m_user->logTail()));

    // The list as the program keeps it: a row per link, each finished.
    int finished = 0;
    while (clock.elapsed() < e2eScaledMs(ManyLinksDoneMs)) {
        finished = 0;
        for (const E2eDownloadRow& row : m_user->downloads())
            finished += urls.contains(row.url) && row.completed();
        if (finished == ManyLinksCount)
            break;
        QTest::qWait(500);
    }
    QVERIFY2(finished == ManyLinksCount,
             qPrintable(QStringLiteral("%1 of %2 finished\n").arg(finished).arg(ManyLinksCount) + m_user->logTail()));
    qInfo("%d links finished %.1f s after the start", ManyLinksCount, clock.elapsed() / 1000.0);
    int failedRows = 0;
    for (const E2eDownloadRow& row : m_user->downloads())
        failedRows += urls.contains(row.url) && row.errorCode != 0;
    QCOMPARE(failedRows, 0);

    // Every file once, byte for byte, wherever the batch put it below the downloads folder.
    QString wrong;
    const QHash<QString, int> seen = landedFiles(m_user->downloadsDir(), m_bodies, &wrong);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(int(seen.size()), ManyLinksCount);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));

    int exitCode = -1;
    QVERIFY(e2eTerminate(*m_vlt, &exitCode));
    QCOMPARE(exitCode, 0);
    m_vlt.reset();
}

// A user who lets 16 downloads run at once (and 16 connections to a server)
// hands over 300 links to a slow server: the batch fills those slots, never
// more, and every file lands.
void TestE2eManyLinks::sixteenAtOnceAsTheUserSet()
{
    constexpr int links = 300;
    constexpr int atOnce = 16;
    WwwTestServer slow;
    QHash<QString, QByteArray> bodies;
    for (int i = 0; i < links; ++i) {
        const QString name = QStringLiteral("s%1.bin").arg(i, 3, 10, QLatin1Char('0'));
        const QByteArray body = e2ePayload(4096, quint64(7000 + i));
        bodies.insert(name, body);
        // 160 ms a file: the downloads overlap.
        slow.serveFile("/" + name.toLatin1(), body, 256);
    }
    E2eUser user(*m_desktop);
    QVERIFY(user.storeSettings({{QStringLiteral("High_MaxDownloads"), QString::number(atOnce)},
                                {QStringLiteral("High_MaxConnectionsPerServer"), QString::number(atOnce)}}));
    const QString listPath = user.path(QStringLiteral("links.txt"));
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (auto it = bodies.cbegin(); it != bodies.cend(); ++it)
            list.write(slow.url("/" + it.key().toLatin1()) + '\n');
    }
    std::unique_ptr<QProcess> vlt =
        user.start({QStringLiteral("--hidden"), QStringLiteral("-s"), QStringLiteral("--url-list"), listPath});
    QVERIFY2(user.waitUntilReady(1, e2eScaledMs(ManyLinksStartMs)), qPrintable(user.logTail()));
    int finished = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < e2eScaledMs(ManyLinksDoneMs)) {
        finished = 0;
        for (const E2eDownloadRow& row : user.downloads())
            finished += row.url.contains(QLatin1String("/s")) && row.completed();
        if (finished == links)
            break;
        QTest::qWait(500);
    }
    QVERIFY2(finished == links, qPrintable(QStringLiteral("%1 of %2 finished\n").arg(finished).arg(links) + user.logTail()));
    QString wrong;
    const QHash<QString, int> landed = landedFiles(user.downloadsDir(), bodies, &wrong);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(int(landed.size()), links);
    QVERIFY(std::all_of(landed.cbegin(), landed.cend(), [](int times) { return times == 1; }));
    qInfo("at most %d connections at once", slow.maxConcurrent());
    // Each download holds one connection; the server's limit caps them all,
    // the information queries' included.
    QVERIFY2(slow.maxConcurrent() <= atOnce, qPrintable(QString::number(slow.maxConcurrent())));
    // Far above the 4 the traffic mode gives without the user's setting.
    QVERIFY2(slow.maxConcurrent() >= atOnce - 2, qPrintable(QString::number(slow.maxConcurrent())));
    QVERIFY(e2eTerminate(*vlt));
}

void TestE2eManyLinks::listHandedToTheRunningVlt_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("compact");
    // Short lists go in the form every running vlt reads, long ones as compact records.
    QTest::newRow("a short list") << 20 << false;
    QTest::newRow("a long list") << 600 << true;
}

// With vlt running, the user hands it a file of links from a second vlt: the
// second one ends at once with success, the running one makes a row of each
// link in the file's order, and every file lands once, byte for byte.
void TestE2eManyLinks::listHandedToTheRunningVlt()
{
    QFETCH(int, links);
    QFETCH(bool, compact);
    E2eUser user(*m_desktop);
    std::unique_ptr<QProcess> vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY2(user.waitUntilReady(1, e2eScaledMs(ManyLinksStartMs)), qPrintable(user.logTail()));
    const QString listPath = user.path(QStringLiteral("links.txt"));
    QStringList urls;
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // From the end, so the list's order is not the server's names' order.
        for (auto it = m_bodies.cbegin(); it != m_bodies.cend() && urls.size() < links; ++it)
            urls.prepend(QString::fromLatin1(m_www->url("/" + it.key().toLatin1())));
        for (const QString& url : std::as_const(urls))
            list.write(url.toUtf8() + '\n');
    }
    const E2eUser::Run handOver =
        user.run({QStringLiteral("--url-list"), listPath, QStringLiteral("-s")}, e2eScaledMs(ManyLinksStartMs));
    QVERIFY2(handOver.ended && handOver.exitCode == 0, handOver.err.constData());
    QVERIFY2(user.logLines().filter(QStringLiteral("[LxIpcIncomingDownloadsServer]: job ")).filter(
                 QStringLiteral(", %1 downloads").arg(links)).size() == 1,
             qPrintable(user.logTail()));
    const QString sent = QStringLiteral("with %1 downloads as compact records").arg(links);
    QCOMPARE(user.logLines().filter(QStringLiteral("[LxIpcIncomingDownloadsClient]: sending job ")).filter(sent).size(),
             compact ? 1 : 0);

    QStringList rowUrls;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < e2eScaledMs(ManyLinksDoneMs)) {
        rowUrls.clear();
        int finished = 0;
        for (const E2eDownloadRow& row : user.downloads()) {
            if (!row.url.startsWith(QLatin1String("http")))
                continue;
            rowUrls.append(row.url);
            finished += row.completed();
        }
        if (finished == links)
            break;
        QTest::qWait(500);
    }
    QCOMPARE(rowUrls, urls);
    QString wrong;
    const QHash<QString, int> landed = landedFiles(user.downloadsDir(), m_bodies, &wrong);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(int(landed.size()), links);
    QVERIFY(std::all_of(landed.cbegin(), landed.cend(), [](int times) { return times == 1; }));
    QVERIFY(e2eTerminate(*vlt));
}

// A user's vlt is killed right after it took a list; the next start's new link gets an id
// above every one of the list's, whatever of the next id reached the file before the kill.
void TestE2eManyLinks::idsStayUniqueAfterAKillRightAfterTheAdd()
{
    E2eUser user(*m_desktop);
    const QString listPath = user.path(QStringLiteral("links.txt"));
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly));
        for (int i = 0; i < 40; ++i)
            list.write(m_www->url("/" + QStringLiteral("f%1.bin").arg(i, 4, 10, QLatin1Char('0')).toLatin1()) + '\n');
    }
    std::unique_ptr<QProcess> vlt =
        user.start({QStringLiteral("--hidden"), QStringLiteral("-s"), QStringLiteral("--url-list"), listPath});
    QVERIFY2(user.waitUntilReady(1, e2eScaledMs(ManyLinksStartMs)), qPrintable(user.logTail()));
    QTRY_VERIFY_WITH_TIMEOUT(user.downloads().size() >= 40, e2eScaledMs(ManyLinksStartMs));
    vlt->kill();
    vlt->waitForFinished();
    qint64 largest = 0;
    for (const E2eDownloadRow& row : user.downloads())
        largest = std::max(largest, row.id);

    const QByteArray again = m_www->url("/f0100.bin");
    vlt = user.start({QStringLiteral("--hidden"), QStringLiteral("-s"), QString::fromLatin1(again)});
    QVERIFY2(user.waitUntilReady(2, e2eScaledMs(ManyLinksStartMs)), qPrintable(user.logTail()));
    qint64 added = 0;
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        for (const E2eDownloadRow& row : user.downloads())
            if (row.url == QString::fromLatin1(again))
                added = row.id;
        return added != 0;
    }(), e2eScaledMs(ManyLinksStartMs));
    QVERIFY2(added > largest, qPrintable(QStringLiteral("%1 after %2").arg(added).arg(largest)));
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eManyLinks)
#include "tst_e2emanylinks.moc"
