#include "inet/qt/download/segments/independentsegmentsdownloader.h"

#include "fs/qt/qtfilewriteout.h"

#include "qt/media/ffmpeg/qtffmpegavmerger.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include "../process/testscripts.h"
#include "testdownloads.h"
#include "testfiles.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString s_total = QStringLiteral("downloadedSegmentsTotalBytes");

QByteArray body(char c, int size)
{
    return QByteArray(size, c);
}

// Transport stream packets: the sync byte, then filler.
QByteArray tsPackets(int count, char fill)
{
    QByteArray packets;
    for (int i = 0; i < count; ++i)
        packets += char(0x47) + QByteArray(187, fill);
    return packets;
}

} // namespace

class TestSegmentsDownloader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    QSharedPointer<TestDownloadsFactory> m_factory;
    QList<AbstractDownloadSourceInfo> m_segments;
    QByteArray m_all;

    AbstractDownloadPersistentInfo targetRecord() const
    {
        AbstractDownloadPersistentInfo info;
        info.destination.type = DdtFolder;
        info.destination.path = m_dir.path();
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("out.ts");
        info.files = {file};
        return info;
    }

    std::unique_ptr<IndependentSegmentsDownloader> makeDownloader(const AbstractDownloadPersistentInfo& info,
                                                                  QWeakPointer<QtFfmpegAvMerger> merger = {})
    {
        auto d = std::make_unique<IndependentSegmentsDownloader>(1, m_factory, nullptr, merger);
        AbstractDownloadSettings settings;
        settings.partialDownloadFileSuffix = QStringLiteral("part");
        d->setSettings(settings);
        d->setInfo(info);
        return d;
    }

    // An ffmpeg that writes "remuxed" as its output.
    static QSharedPointer<QtFfmpegAvMerger> remuxingMerger(const QString& folder)
    {
        writeScript(folder, "ffmpeg",
                    "if [ \"$1\" = -version ]; then echo 'ffmpeg version 5.1.6'; exit 0; fi\n"
                    "for last; do :; done; printf remuxed > \"$last\"");
        return QSharedPointer<QtFfmpegAvMerger>::create(
            QSharedPointer<QtFfmpegManager>::create(folder, "ffmpeg", nullptr));
    }

    static bool runToEnd(IndependentSegmentsDownloader& d)
    {
        d.doCommand(AdcStart);
        return QTest::qWaitFor([&] { return !d.isRunning(); }, 10000);
    }

    QStringList createdUrls() const
    {
        QStringList urls;
        for (const auto& r : m_factory->created)
            urls << r.source.url.path();
        return urls;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.isListening());
        for (int i = 0; i < 5; ++i) {
            const QString path = QStringLiteral("/seg%1.ts").arg(i + 1);
            const QByteArray data = body(char('a' + i), 100 + i);
            m_server.setReply(path, 200, data);
            m_all += data;
            AbstractDownloadSourceInfo s;
            s.url = m_server.url(path);
            m_segments << s;
        }
        m_server.setReply("/empty.ts", 200, {});
    }

    void init()
    {
        m_factory = QSharedPointer<TestDownloadsFactory>::create();
        m_server.requests.clear();
        TestTransferDownload::chunkSize = 1 << 20;
        TestTransferDownload::reportsResumeSupport = true;
        TestTransferDownload::writesAtOffset = true;
        QFile::remove(m_dir.filePath("out.ts"));
        QFile::remove(m_dir.filePath("out.ts.part"));
    }

    void fiveSegmentsMakeOneFile()
    {
        auto d = makeDownloader(targetRecord());
        QSignalSpy finishedSegments(d.get(), &IndependentSegmentsDownloader::segmentFinished);
        d->setSegmentsSources(m_segments, true, false);
        QVERIFY(runToEnd(*d));

        QCOMPARE(d->lastError().code, 0);
        QVERIFY(d->info().isFinished());
        QCOMPARE(finishedSegments.size(), 5);
        QCOMPARE(readFile(m_dir.filePath("out.ts")), m_all);
        QVERIFY(!QFile::exists(m_dir.filePath("out.ts.part")));
        const auto& file = d->info().files.first();
        QCOMPARE(file.size, m_all.size());
        QCOMPARE(file.sections, (QList<AbstractDownloadFileSection>{{0, m_all.size(), m_all.size()}}));
        for (const char* key : {"downloadedSegmentsTotalBytes", "currentSegmentSource", "currentSegmentFile",
                                "currentSegmentDownloadHasResumeSupport"})
            QVERIFY2(!d->info().resumeData.contains(key), key);
        // Every child writes where the finished segments end, and keeps the partial name.
        QCOMPARE(m_factory->created.size(), 5);
        QCOMPARE(m_factory->created.at(3).files.first().writeOffset, 100 + 101 + 102);
        QVERIFY(m_factory->created.at(3).flags & AbstractDownloadPersistentInfo::FlagKeepPartialSuffix);
    }

    // With the merge asked for, the joined file is remuxed before it gets its final name.
    void completeListIsRemuxedWhenAsked()
    {
        QTemporaryDir tools;
        const auto merger = remuxingMerger(tools.path());
        auto d = makeDownloader(targetRecord(), merger);
        d->setSegmentsSources(m_segments.mid(0, 2), true, true);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(d->info().isFinished());
        const auto& file = d->info().files.first();
        QCOMPARE(file.originType, 2);
        QCOMPARE(file.size, 7);
        QCOMPARE(readFile(d->info().filePath(0, true)), QByteArray("remuxed"));
        QVERIFY(!QFile::exists(d->info().filePath(0, true) + ".part"));
    }

    // Joined TS packets going to a TS name are the file already; another name or other bytes still get the remux.
    void joinedTransportStreamSkipsTheRemux_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("remuxed");
        QTest::newRow("TS into .ts") << "out.ts" << "" << tsPackets(3, 'b') << false;
        QTest::newRow("TS into .TS, format ts") << "out.TS" << "ts" << tsPackets(3, 'b') << false;
        QTest::newRow("TS into .mp4") << "out.mp4" << "" << tsPackets(3, 'b') << true;
        QTest::newRow("TS into .ts, format mp4") << "out.ts" << "mp4" << tsPackets(3, 'b') << true;
        QTest::newRow("a lost sync byte") << "out.ts" << "" << QByteArray(188, 'x') << true;
        QTest::newRow("a cut packet") << "out.ts" << "" << tsPackets(3, 'b').chopped(1) << true;
    }

    void joinedTransportStreamSkipsTheRemux()
    {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QByteArray, second);
        QFETCH(bool, remuxed);
        QTemporaryDir tools;
        const auto merger = remuxingMerger(tools.path());
        const QByteArray first = tsPackets(2, 'a');
        m_server.setReply("/ts1.ts", 200, first);
        m_server.setReply("/ts2.ts", 200, second);
        QList<AbstractDownloadSourceInfo> segments(2);
        segments[0].url = m_server.url("/ts1.ts");
        segments[1].url = m_server.url("/ts2.ts");
        AbstractDownloadPersistentInfo record = targetRecord();
        record.files.first().path = name;
        record.files.first().details.edit().format = format;
        auto d = makeDownloader(record, merger);
        d->setSegmentsSources(segments, true, true);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(d->info().isFinished());
        const QString path = d->info().filePath(0, true);
        QCOMPARE(readFile(path), remuxed ? QByteArray("remuxed") : first + second);
        QCOMPARE(d->info().files.first().size, remuxed ? 7 : first.size() + second.size());
        QVERIFY(!QFile::exists(path + ".part"));
        QVERIFY(QFile::remove(path));
    }

    // The joined file's pages go to the disk once a step of them came (here after the second of three
    // segments of half a step each), unless a remux into another file will replace it: that file goes
    // unwritten.
    void segmentsFileWrittenOutUnlessRemuxed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("writeOuts");
        QTest::newRow("TS, no remux needed") << "out.ts" << true << 1;
        QTest::newRow("no merge asked") << "out.mp4" << false << 1;
        QTest::newRow("remuxed into MP4") << "out.mp4" << true << 0;
    }

    void segmentsFileWrittenOutUnlessRemuxed()
    {
        QFETCH(QString, name);
        QFETCH(bool, merge);
        QFETCH(int, writeOuts);
        QTemporaryDir tools;
        const auto merger = remuxingMerger(tools.path());
        QList<AbstractDownloadSourceInfo> segments(3);
        for (int i = 0; i < segments.size(); ++i) {
            const QByteArray path = "/wo" + QByteArray::number(i) + ".ts";
            m_server.setReply(path, 200, tsPackets(int(IndependentSegmentsDownloader::WriteOutStep / 2 / 188 + 1), char('a' + i)));
            segments[i].url = m_server.url(path);
        }
        AbstractDownloadPersistentInfo record = targetRecord();
        record.files.first().path = name;
        auto d = makeDownloader(record, merger);
        d->setSegmentsSources(segments, true, merge);
        const quint64 before = QtFileWriteOut::count();
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(d->info().isFinished());
        QCOMPARE(int(QtFileWriteOut::count() - before), writeOuts);
        QVERIFY(QFile::remove(d->info().filePath(0, true)));
    }

    void stopInThirdSegmentAndResumeFromSavedRecord_data()
    {
        QTest::addColumn<bool>("resumeSupport");
        QTest::newRow("child resumes its own sections") << true;
        QTest::newRow("child without resume support starts the segment again") << false;
    }

    void stopInThirdSegmentAndResumeFromSavedRecord()
    {
        QFETCH(bool, resumeSupport);
        TestTransferDownload::chunkSize = 10;
        TestTransferDownload::reportsResumeSupport = resumeSupport;
        auto d = makeDownloader(targetRecord());
        d->setSegmentsSources(m_segments, true, false);
        bool stopped = false;
        connect(d.get(), &AbstractDownload::changed, this, [&] {
            const auto& resume = d->info().resumeData;
            if (!stopped && resume.value(s_total).toLongLong() == 201 && resume.contains("currentSegmentFile")) {
                stopped = true;
                d->doCommand(AdcStop);
            }
        });
        QVERIFY(runToEnd(*d));
        QVERIFY(stopped);
        QVERIFY(!d->info().isFinished());
        QCOMPARE(d->lastError().code, 4);

        // The program restarts: a new object from the saved record, the list from the segment in progress on.
        const AbstractDownloadPersistentInfo saved = d->info();
        d.reset();
        m_factory->created.clear();
        TestTransferDownload::chunkSize = 1 << 20;
        auto again = makeDownloader(saved);
        again->setSegmentsSources(m_segments.mid(2), true, false);
        QVERIFY(runToEnd(*again));

        QCOMPARE(again->lastError().code, 0);
        QVERIFY(again->info().isFinished());
        QCOMPARE(readFile(m_dir.filePath("out.ts")), m_all);
        QCOMPARE(createdUrls(), QStringList({"/seg3.ts", "/seg4.ts", "/seg5.ts"}));
        QCOMPARE(m_server.requests.value("/seg1.ts"), 1);
        QCOMPARE(m_server.requests.value("/seg2.ts"), 1);
        const auto& resumed = m_factory->created.first().files.first();
        QCOMPARE(resumed.writeOffset, 201);
        if (resumeSupport)
            QVERIFY(resumed.doneBytes() > 0);
        else
            QVERIFY(resumed.sections.isEmpty());
    }

    void liveListContinuesAtStoredOffset()
    {
        auto d = makeDownloader(targetRecord());
        d->setSegmentsSources(m_segments.mid(0, 2), false, false);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, 0);
        QVERIFY(!d->info().isFinished());
        QCOMPARE(d->info().resumeData.value(s_total).toLongLong(), 201);
        // Until the list is complete no size is known.
        QCOMPARE(d->info().files.first().size, -1);

        d->setSegmentsSources(m_segments.mid(2), true, false);
        QVERIFY(runToEnd(*d));
        QVERIFY(d->info().isFinished());
        QCOMPARE(readFile(m_dir.filePath("out.ts")), m_all);
        QCOMPARE(m_factory->created.at(2).files.first().writeOffset, 201);
    }

    // Bytes the record does not count are cut when the list does not go on from them; a file
    // shorter than its record stops the run before a gap is written.
    void fileBeyondOrShortOfTheRecord_data()
    {
        QTest::addColumn<qint64>("fileBytes");
        QTest::addColumn<int>("code");
        QTest::newRow("stale bytes past the record") << qint64(201 + 1000) << 0;
        QTest::newRow("a file shorter than the record") << qint64(150) << 2;
    }

    void fileBeyondOrShortOfTheRecord()
    {
        QFETCH(qint64, fileBytes);
        QFETCH(int, code);
        auto d = makeDownloader(targetRecord());
        d->setSegmentsSources(m_segments.mid(0, 2), false, false);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->info().resumeData.value(s_total).toLongLong(), 201);
        const QString path = d->info().filePath(0, false);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(201));
            f.write(QByteArray(1000, 'J'));
            QVERIFY(f.resize(fileBytes));
        }
        const AbstractDownloadPersistentInfo saved = d->info();
        d.reset();
        m_factory->created.clear();
        auto again = makeDownloader(saved);
        again->setSegmentsSources(m_segments.mid(2), false, false);
        QVERIFY(runToEnd(*again));
        QCOMPARE(again->lastError().code, code);
        if (code == 0) {
            QCOMPARE(readFile(path), m_all);
        } else {
            QCOMPARE(QFileInfo(path).size(), fileBytes);
            QCOMPARE(m_factory->created.size(), 0);
        }
    }

    void emptyCompleteList_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<int>("code");
        QTest::newRow("no target file") << false << 2;
        QTest::newRow("target file cut to nothing") << true << 0;
    }

    void emptyCompleteList()
    {
        QFETCH(bool, withFile);
        QFETCH(int, code);
        AbstractDownloadPersistentInfo info = targetRecord();
        if (!withFile)
            info.files.clear();
        auto d = makeDownloader(info);
        d->setSegmentsSources({}, true, false);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, code);
        QCOMPARE(d->info().isFinished(), withFile);
        if (withFile) {
            QCOMPARE(d->info().files.first().size, 0);
            QVERIFY(QFile::exists(m_dir.filePath("out.ts")));
            QCOMPARE(QFileInfo(m_dir.filePath("out.ts")).size(), 0);
        }
        QCOMPARE(m_factory->created.size(), 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("created");
        QTest::newRow("first segment is not the one in progress") << "changed" << 2 << 0;
        QTest::newRow("zero-size segment") << "empty" << 2 << 2;
        QTest::newRow("factory gone") << "nofactory" << 1 << 0;
        QTest::newRow("child cannot write at an offset") << "nooffset" << 7 << 1;
    }

    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(int, created);
        AbstractDownloadPersistentInfo info = targetRecord();
        QList<AbstractDownloadSourceInfo> list = m_segments;
        if (setup == "changed") {
            info.resumeData.insert("currentSegmentSource", m_segments.at(1).toVariantHash());
            info.resumeData.insert("currentSegmentFile", QVariantHash{{"path", "out.ts"}});
        } else if (setup == "empty") {
            AbstractDownloadSourceInfo empty;
            empty.url = m_server.url("/empty.ts");
            list = {m_segments.at(0), empty, m_segments.at(1)};
        } else if (setup == "nooffset") {
            TestTransferDownload::writesAtOffset = false;
        }
        auto d = makeDownloader(info);
        if (setup == "nofactory")
            m_factory.reset();
        d->setSegmentsSources(list, true, false);
        QVERIFY(runToEnd(*d));
        QCOMPARE(d->lastError().code, code);
        QCOMPARE(d->lastError().category, std::string("GenericError"));
        QVERIFY(!d->info().isFinished());
        if (m_factory)
            QCOMPARE(m_factory->created.size(), created);

        if (setup == "empty") {
            // The empty segment counts as done: the next start goes on after it.
            QCOMPARE(d->info().resumeData.value(s_total).toLongLong(), 100);
            QVERIFY(runToEnd(*d));
            QCOMPARE(d->lastError().code, 0);
            QVERIFY(d->info().isFinished());
            QCOMPARE(readFile(m_dir.filePath("out.ts")), m_all.left(201));
        }
    }
};

QTEST_GUILESS_MAIN(TestSegmentsDownloader)
#include "tst_segmentsdownloader.moc"
