/*
 * Runs a playlist reloader against a local web server to check how it paces fetches, which answers
 * it accepts and how it ends on errors and aborts. The server hands out the answers scripted in
 * m_answers, a fake timer records each wait asked for, and m_now is the clock the reloader reads,
 * so no test sleeps through a reload interval. All tests but the one that aborts a fetch build
 * their reloader with make(), then call reload() and spin the event loop until it stops or arms
 * the timer. init() gives each test a fresh factory, clock and answer list, while the server and
 * its request log live on across tests.
 */
#include "m3umediaplaylistreloader.h"

#include "hlsfixtures.h"
#include "hlswebfactory.h"
#include "inet/qt/download/abstractdownloadsspeedmeter.h"
#include "m3ureloadtimer.h"
#include "wwwtestserver.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Pacing without sleeping: the test reads the wait asked for and fires it.
class FakeReloadTimer : public M3UReloadTimer
{
public:
    // Nothing fires by itself: the wait is appended to the list and the timer only counts as
    // active until the test calls fire() or the reloader stops it.
    void start(qint64 ms) override
    {
        waits << ms;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void fire()
    {
        // Cleared before the signal, because a slot may call start() again during the emit. The
        // other order would wipe that new activation, and waitIdle() would then run into its
        // timeout.
        m_active = false;
        emit timeout();
    }
    // Milliseconds in the order they were asked for. The list is never cleared, so its size also
    // tells how often the reloader chose to wait.
    QList<qint64> waits;

private:
    bool m_active = false;
};

// A live window of segments `first`..`last` (sequence numbers); `extra` goes before the segments.
QByteArray live(qint64 first, qint64 last, int target = 6, const QByteArray& extra = {})
{
    QByteArray p = "#EXTM3U\n#EXT-X-TARGETDURATION:" + QByteArray::number(target) + "\n#EXT-X-MEDIA-SEQUENCE:"
        + QByteArray::number(first) + "\n" + extra;
    // Both ends are inclusive: live(10, 12) lists s10.ts, s11.ts and s12.ts. The name carries the
    // sequence number, so a segment keeps its URI when the window moves, which is what lets an
    // overlap between two playlists match.
    for (qint64 i = first; i <= last; ++i)
        p += "#EXTINF:" + QByteArray::number(target) + ".0,\ns" + QByteArray::number(i) + ".ts\n";
    return p;
}

QSharedPointer<ExtendedM3U> parsed(const QByteArray& text)
{
    return QSharedPointer<ExtendedM3U>::create(hlsfixtures::parse(QString::fromUtf8(text)));
}

struct Answer
{
    int status = 200;
    QByteArray body;
};

} // namespace

class TestM3UMediaPlaylistReloader : public QObject
{
    Q_OBJECT

    WwwTestServer m_www;
    QList<Answer> m_answers;
    QSharedPointer<WebModuleFactory> m_factory;
    // Stands still unless a test changes it, so the time since the last fetch is exact and the
    // expected waits can be compared to the millisecond.
    QDateTime m_now;

    // `last` is the time of the previous fetch; an invalid QDateTime means there was none. Clock
    // and timer are replaced before the caller can reach reload(), otherwise the first wait would
    // already run on real time.
    std::unique_ptr<M3UMediaPlaylistReloader> make(const QByteArray& current, const QDateTime& last,
                                                   FakeReloadTimer** timer)
    {
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QString::fromLatin1(m_www.url("/live.m3u8")));
        auto r = std::make_unique<M3UMediaPlaylistReloader>(QStringList{"Owner"}, source, parsed(current), nullptr,
                                                            m_factory, nullptr, last);
        r->setClock([this] { return m_now; });
        *timer = new FakeReloadTimer;
        r->setTimer(*timer);
        return r;
    }

    // Counts over the server's whole life, since the log is shared by the tests. Callers take the
    // number before they start and compare the difference.
    int fetches() const
    {
        int n = 0;
        for (const auto& r : m_www.requests())
            n += r.path == "/live.m3u8";
        return n;
    }

    static bool waitIdle(const M3UMediaPlaylistReloader& r, FakeReloadTimer* t)
    {
        // Two states end the wait: the reloader stopped, or it sits on the armed timer. The caller
        // has to ask isRunning() to tell them apart; false means neither came within 10 seconds.
        return QTest::qWaitFor([&] { return !r.isRunning() || t->isActive(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        m_www.route("/live.m3u8", [this](const WwwTestServer::Request&) {
            WwwTestServer::Response res;
            // Answers are used up from the front until one is left, and that one repeats. With
            // three answers the third request and all later ones get the last; an empty list
            // yields a default Answer, status 200 with an empty body.
            const Answer a = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.value(0);
            res.status = a.status;
            res.body = a.body;
            return res;
        });
    }

    void init()
    {
        m_factory = QSharedPointer<WebModuleFactory>::create();
        QVERIFY(m_factory->ready());
        // An arbitrary fixed instant. The tests only use differences from it, such as a last fetch
        // 2000 ms earlier.
        m_now = QDateTime::fromSecsSinceEpoch(1800000000);
        m_answers.clear();
    }

    // The waits a client owes the server: from the start of the last fetch, halved while nothing changes.
    void pacing_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<qint64>("sinceLast");
        QTest::addColumn<QList<qint64>>("waits");
        // -1 stands for no earlier fetch. The reload then goes out without a wait, and only the
        // two unchanged answers ask for one, each half of 6000 ms.
        QTest::newRow("first reload fetches at once") << 6 << qint64(-1) << QList<qint64>{3000, 3000};
        // 6000 - 2000 leaves 4000 ms before the first fetch, then 3000 ms after each of the two
        // unchanged answers. In the next row the 7 seconds already exceed the target, so that
        // first wait is missing.
        QTest::newRow("6 s target, 2 s after a fetch") << 6 << qint64(2000) << QList<qint64>{4000, 3000, 3000};
        QTest::newRow("6 s target, 7 s after a fetch") << 6 << qint64(7000) << QList<qint64>{3000, 3000};
        // A target of 0 must not turn into a busy loop: the waits start from 5000 ms, and half of
        // that follows each unchanged answer.
        QTest::newRow("target 0") << 0 << qint64(0) << QList<qint64>{5000, 2500, 2500};
        // 2147483647 s are 2147483647000 ms, so the product has to be computed in 64 bits. A
        // single expected wait tells the test to abort instead of firing the timer.
        QTest::newRow("largest target outgrows 32 bits")
            << int(0x7fffffff) << qint64(0) << QList<qint64>{qint64(0x7fffffff) * 1000};
    }

    void pacing()
    {
        QFETCH(int, target);
        QFETCH(qint64, sinceLast);
        QFETCH(QList<qint64>, waits);
        const QByteArray current = live(10, 12, target);
        // Two unchanged playlists and then one with s13.ts make exactly three fetches, whatever
        // the first wait was.
        m_answers = {{200, current}, {200, current}, {200, live(10, 13, target)}};
        const int before = fetches();
        FakeReloadTimer* timer = nullptr;
        const QDateTime last = sinceLast < 0 ? QDateTime() : m_now.addMSecs(-sinceLast);
        auto r = make(current, last, &timer);
        QSignalSpy runs(r.get(), &M3UMediaPlaylistReloader::running);
        r->reload();
        r->reload(); // a second call while running is a no-op
        if (waits.size() == 1) {
            QCOMPARE(timer->waits, waits);
            r->abort();
            return;
        }
        // An unchanged answer asks for a shorter wait; the third answer brings a segment.
        for (int i = 0; i < waits.size(); ++i) {
            QVERIFY(waitIdle(*r, timer));
            // A stopped reloader has no timer to fire. Leaving the loop here lets the checks below
            // report the error or the missing segment.
            if (!r->isRunning())
                break;
            QCOMPARE(timer->waits.size(), i + 1);
            QCOMPARE(timer->waits.at(i), waits.at(i));
            timer->fire();
        }
        QVERIFY(QTest::qWaitFor([&] { return !r->isRunning(); }, 10000));
        // One signal for the start and one for the end. The second reload() call must not add a
        // pair of its own.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(r->lastError().code, 0);
        QCOMPARE(r->playlist()->items.size(), 4);
        QCOMPARE(r->playlistText(), QString::fromLatin1(live(10, 13, target)));
        QCOMPARE(fetches() - before, 3);
        // The chain given to the reloader comes first and its own name is appended, so a child
        // download can be traced to its owner.
        QCOMPARE(m_factory->created.first().rarelySet->originatorsNamesChain, (QStringList{"Owner", "PlaylistReloader"}));
        QVERIFY(m_factory->created.first().flags & 0x200);
    }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("current");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("served");
        // Compared as a prefix of "category code source", so a row may name just the category, or
        // the category and code, where the rest does not matter.
        QTest::addColumn<QByteArray>("error"); // "" for a changed playlist taken over
        QTest::addColumn<int>("requests");
        const QByteArray init = "#EXT-X-MAP:URI=\"init.mp4\"\n";
        QTest::newRow("window moves on") << live(10, 12) << 200 << live(11, 14) << QByteArray() << 1;
        // No segment is common to both windows, so there is nothing to compare; the higher first
        // number is enough to accept the playlist.
        QTest::newRow("window jumps past all known") << live(10, 12) << 200 << live(40, 41) << QByteArray() << 1;
        // The segments are the same, but the end mark counts as a change. Without that, an ended
        // stream would be polled on and on.
        QTest::newRow("end mark without new segment")
            << live(10, 12) << 200 << live(10, 12) + "#EXT-X-ENDLIST\n" << QByteArray() << 1;
        QTest::newRow("with an init section") << live(10, 12, 6, init) << 200 << live(11, 13, 6, init) << QByteArray()
                                              << 1;
        QTest::newRow("event playlist") << live(0, 1, 6, "#EXT-X-PLAYLIST-TYPE:EVENT\n") << 200
                                        << live(0, 2, 6, "#EXT-X-PLAYLIST-TYPE:EVENT\n") << QByteArray() << 1;
        // The first number falls from 10 to 9. That is refused even though the new window covers
        // all the known segments.
        QTest::newRow("jumps back") << live(10, 12) << 200 << live(9, 13)
                                    << QByteArray("GenericError 1 m3umediaplaylistreloader,335") << 1;
        QTest::newRow("turns vod") << live(10, 12) << 200 << live(10, 13, 6, "#EXT-X-PLAYLIST-TYPE:VOD\n")
                                   << QByteArray("GenericError 1 m3umediaplaylistreloader,335") << 1;
        // The windows share 11 and 12, and 12 has another URI now. Taking it over would mix two
        // different streams.
        QTest::newRow("rewrites a segment") << live(10, 12) << 200 << QByteArray(live(11, 13)).replace("s12.ts", "x.ts")
                                            << QByteArray("GenericError 1 m3umediaplaylistreloader,363") << 1;
        // Segments 11 and 12 match, but the new window ends before the known 13 and 14.
        QTest::newRow("drops the tail") << live(10, 14) << 200 << live(11, 12)
                                        << QByteArray("GenericError 1 m3umediaplaylistreloader,363") << 1;
        QTest::newRow("gone") << live(10, 12) << 404 << QByteArray("no") << QByteArray("HttpError 404") << 1;
        QTest::newRow("forbidden") << live(10, 12) << 403 << QByteArray("no") << QByteArray("HttpError 403") << 1;
        QTest::newRow("html") << live(10, 12) << 200 << QByteArray("<html><body>x</body></html>")
                              << QByteArray("GenericError") << 1;
        // Each repeated entry has 18 bytes, so 600000 of them give 10800000 bytes, above the
        // 10485760 bytes of 10 MiB.
        QTest::newRow("over 10 MiB") << live(10, 12) << 200 << live(10, 12) + QByteArray("#EXTINF:6,\nseg.ts\n").repeated(600000)
                                     << QByteArray("GenericError 7 m3umediaplaylistreloader,270") << 1;
        // A playlist that can no longer change is refused before any request, hence the 0 in the
        // last column.
        QTest::newRow("vod is not reloaded") << live(10, 12, 6, "#EXT-X-PLAYLIST-TYPE:VOD\n") << 200 << live(10, 13)
                                             << QByteArray("GenericError 7 m3umediaplaylistreloader,115") << 0;
        QTest::newRow("ended is not reloaded") << live(10, 12) + "#EXT-X-ENDLIST\n" << 200 << live(10, 13)
                                               << QByteArray("GenericError 7 m3umediaplaylistreloader,115") << 0;
    }

    void outcomes()
    {
        QFETCH(QByteArray, current);
        QFETCH(int, status);
        QFETCH(QByteArray, served);
        QFETCH(QByteArray, error);
        QFETCH(int, requests);
        m_answers = {{status, served}};
        const int before = fetches();
        FakeReloadTimer* timer = nullptr;
        auto r = make(current, QDateTime(), &timer);
        // Kept to compare pointers later: success must install a new playlist object, failure must
        // leave this very one in place.
        const auto held = r->playlist();
        QSignalSpy runs(r.get(), &M3UMediaPlaylistReloader::running);
        r->reload();
        QVERIFY(QTest::qWaitFor([&] { return !r->isRunning(); }, 10000));
        // Runs refused before any request also announce both a start and an end, so a listener can
        // rely on the pair.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(fetches() - before, requests);
        const AbstractError e = r->lastError();
        const QByteArray got = e.isError()
            ? QByteArray::fromStdString(e.category) + " " + QByteArray::number(e.code) + " "
                + QByteArray::fromStdString(e.source)
            : QByteArray();
        // An empty expectation is a prefix of any text, so for the success rows the playlist
        // checks below decide.
        QVERIFY2(got.startsWith(error), got.constData());
        if (error.isEmpty()) {
            QCOMPARE(r->playlistText(), QString::fromLatin1(served));
            QVERIFY(r->playlist() != held);
        } else {
            QVERIFY(r->playlist() == held); // the last good playlist stays
            QVERIFY(r->playlistText().isEmpty());
        }
        QVERIFY(timer->waits.isEmpty());
    }

    void abortWhileWaitingKeepsTheError()
    {
        m_answers = {{403, "no"}};
        FakeReloadTimer* timer = nullptr;
        auto r = make(live(1, 2), QDateTime(), &timer);
        r->reload();
        QVERIFY(QTest::qWaitFor([&] { return !r->isRunning(); }, 10000));
        QCOMPARE(r->lastError().code, 403);
        m_answers = {{200, live(1, 2)}};
        // m_now has not moved since the failed fetch, so the full target is still owed and the
        // reloader arms the timer instead of asking the server.
        r->reload(); // the last fetch was just now: it waits
        QVERIFY(timer->isActive());
        QSignalSpy runs(r.get(), &M3UMediaPlaylistReloader::running);
        r->abort();
        // The spy was attached after the start, so only the end of the run is seen.
        QCOMPARE(runs.size(), 1);
        QVERIFY(!r->isRunning() && !timer->isActive());
        QCOMPARE(r->lastError().code, 403);
        r->abort(); // idle: nothing
        QCOMPARE(runs.size(), 1);
    }

    void abortWhileFetchingEndsWithCode4()
    {
        WwwTestServer slow;
        slow.serveFile("/live.m3u8", live(1, 400), 10);
        AbstractDownloadSourceInfo source;
        source.url = QUrl(QString::fromLatin1(slow.url("/live.m3u8")));
        // Built without make(), so it keeps its own clock and timer. With no earlier fetch it asks
        // the server at once and the timer plays no part before the abort.
        M3UMediaPlaylistReloader r({}, source, parsed(live(1, 2)), nullptr, m_factory,
                                   QSharedPointer<AbstractDownloadsSpeedMeter>(), QDateTime());
        r.reload();
        QVERIFY(QTest::qWaitFor([&] { return !slow.requests().isEmpty(); }, 10000));
        // The request is logged before its answer is through; this pause lets part of the slow
        // body arrive, so the abort hits a transfer in progress.
        QTest::qWait(50);
        r.abort();
        QVERIFY(QTest::qWaitFor([&] { return !r.isRunning(); }, 10000));
        QCOMPARE(r.lastError().code, 4);
        QCOMPARE(QByteArray::fromStdString(r.lastError().source), QByteArray("m3umediaplaylistreloader,260"));
    }

    void goneFactory()
    {
        FakeReloadTimer* timer = nullptr;
        auto r = make(live(1, 2), QDateTime(), &timer);
        // The test drops its reference after the reloader was built. The reloader must notice at
        // reload() and fail at once, without starting a run.
        m_factory.reset();
        r->reload();
        QVERIFY(!r->isRunning());
        QCOMPARE(QByteArray::fromStdString(r->lastError().source), QByteArray("m3umediaplaylistreloader,203"));
    }
};

// A QCoreApplication is enough for the event loop and the network. The moc file has to be included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestM3UMediaPlaylistReloader)
#include "tst_m3umediaplaylistreloader.moc"
