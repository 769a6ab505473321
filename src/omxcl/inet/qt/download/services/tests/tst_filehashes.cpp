#include "abstractdownloadfilecryptographichash.h"
#include "abstractdownloadfilecryptographichashruntimeinfosupdater.h"
#include "filetasksrig.h"
#include "testfiles.h"
#include "testlogcapture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <utility>

namespace {
// What the hash object said, in order, as the main thread receives it.
struct HashEvent
{
    QString what;
    qint64 downloadId = 0;
    qint64 current = 0;
    QByteArray hash;
    AbstractError error;
    QString lockReasonAtAnswer;
    int fileIndex = 0;
};

// The hash object and its updater in a disk tasks thread of their own; the
// test calls them from the main thread, where the locker lives.
struct HashRig : FileTasksRig
{
    QThread diskTasks;
    QSharedPointer<AbstractDownloadFileCryptographicHash> hash;
    QSharedPointer<AbstractDownloadFileCryptographicHashRunTimeInfosUpdater> updater;
    QObject receiver;
    QList<HashEvent> events;

    explicit HashRig(const char* name) : FileTasksRig(name)
    {
        hash = QSharedPointer<AbstractDownloadFileCryptographicHash>::create(infos, fullLocker, fileThreads);
        updater = QSharedPointer<AbstractDownloadFileCryptographicHashRunTimeInfosUpdater>::create(hash, runTime);
        using H = AbstractDownloadFileCryptographicHash;
        QObject::connect(hash.data(), &H::calculating, &receiver,
                         [this](qint64 id, int) { events.append({"calculating", id}); });
        QObject::connect(hash.data(), &H::progressChanged, &receiver,
                         [this](qint64 id, int, qint64 current, qint64) { events.append({"progress", id, current}); });
        QObject::connect(hash.data(), &H::finished, &receiver,
                         [this](qint64 id, int fileIndex, const QByteArray& digest, const AbstractError& error) {
                             events.append({"finished", id, 0, digest, error, lockReason(id), fileIndex});
                         });
        diskTasks.start();
        hash->moveToThread(&diskTasks);
        updater->moveToThread(&diskTasks);
    }
    ~HashRig()
    {
        diskTasks.quit();
        diskTasks.wait();
    }

    // A download in <temp>/dl with one file of these bytes, complete unless told otherwise.
    void addDownload(qint64 id, const QByteArray& data, qint64 recordedSize = -2, qint64 done = -2)
    {
        AbstractDownloadPersistentInfo info;
        info.destination.type = DdtFolder;
        info.destination.path = path("dl");
        AbstractDownloadFileInfo file;
        file.path = QString("file%1.bin").arg(id);
        file.size = recordedSize == -2 ? data.size() : recordedSize;
        if (data.size() > 0)
            file.sections.append({0, data.size(), done == -2 ? data.size() : done});
        file.flags = AbstractDownloadFileInfo::FileCreated;
        info.files.append(file);
        infos->add(id, info);
        writeFile(filePath(id), data);
    }
    QString filePath(qint64 id) const { return path(QString("dl/file%1.bin").arg(id)); }

    QList<HashEvent> eventsOf(const QString& what) const
    {
        QList<HashEvent> result;
        for (const HashEvent& e : events) {
            if (e.what == what)
                result.append(e);
        }
        return result;
    }
    HashEvent answer() const { return eventsOf("finished").value(0); }
};

QByteArray patternData(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 977) & 0xff);
    return data;
}
} // namespace

class TestFileHashes : public QObject
{
    Q_OBJECT
private slots:
    void sha256OfAFileOfFiveChunksEqualsSha256sum()
    {
        TestLogCapture log;
        HashRig rig("hash-sha256");
        const QByteArray data = patternData(1024 * 1024 + 1);
        rig.addDownload(5, data);
        rig.hash->calculate(5, 0, QCryptographicHash::Sha256);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);

        QProcess sha256sum;
        sha256sum.start("sha256sum", {rig.filePath(5)});
        QVERIFY(sha256sum.waitForFinished());
        const QByteArray expected = sha256sum.readAllStandardOutput().left(64);
        const HashEvent answer = rig.answer();
        QCOMPARE(answer.error.code, 0);
        QCOMPARE(answer.hash.toHex(), expected);
        QCOMPARE(rig.events.first().what, QString("calculating"));
        const auto progress = rig.eventsOf("progress");
        QCOMPARE(progress.size(), 5);
        QCOMPARE(progress.last().current, data.size());
        QCOMPARE(rig.events.last().what, QString("finished"));
        // Released before the answer; the record keeps the finished progress for display.
        QCOMPARE(answer.lockReasonAtAnswer, QString());
        QVERIFY(!rig.locks->isLocked(5));
        const AbstractDownloadLockOperationInfo loi = rig.runTime->info(5).lockOperation;
        QCOMPARE(loi.currentProgress, data.size());
        QCOMPARE(loi.totalProgress, data.size());
        QVERIFY(!loi.running);

        QTRY_VERIFY(log.text().contains("[AbstractDownloadFileCryptographicHash #5]: finished."));
        const QString text = log.text();
        const qsizetype calculate = text.indexOf("[AbstractDownloadFileCryptographicHash #5]: calculate...");
        QVERIFY(calculate >= 0);
        QVERIFY(text.indexOf("[AbstractDownloadFileCryptographicHash #5]: algorithm: 4") > calculate);
    }

    void otherAlgorithmsAndTheEmptyFile_data()
    {
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("digestSize");
        QTest::newRow("md5") << int(QCryptographicHash::Md5) << qint64(300000) << 16;
        QTest::newRow("sha1") << int(QCryptographicHash::Sha1) << qint64(300000) << 20;
        QTest::newRow("sha512") << int(QCryptographicHash::Sha512) << qint64(300000) << 64;
        QTest::newRow("empty file") << int(QCryptographicHash::Sha256) << qint64(0) << 32;
    }
    void otherAlgorithmsAndTheEmptyFile()
    {
        QFETCH(int, algorithm);
        QFETCH(qint64, size);
        QFETCH(int, digestSize);
        const auto alg = QCryptographicHash::Algorithm(algorithm);
        HashRig rig("hash-algorithms");
        const QByteArray data = patternData(size);
        rig.addDownload(3, data);
        rig.hash->calculate(3, 0, alg);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);
        QCOMPARE(rig.answer().error.code, 0);
        QCOMPARE(rig.answer().hash.size(), digestSize);
        QCOMPARE(rig.answer().hash, QCryptographicHash::hash(data, alg));
        QCOMPARE(rig.eventsOf("progress").size(), size == 0 ? 0 : 2);
    }

    void fileThatCannotBeHashedAnswersCodeOneAfterTheUnlock_data()
    {
        QTest::addColumn<qint64>("recordedSize");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<int>("fileIndex");
        QTest::addColumn<QString>("setUp");
        QTest::newRow("size unknown") << qint64(-1) << qint64(-2) << 0 << "";
        QTest::newRow("sections not done") << qint64(-2) << qint64(10) << 0 << "";
        QTest::newRow("index outside") << qint64(-2) << qint64(-2) << 1 << "";
        QTest::newRow("no record") << qint64(-2) << qint64(-2) << 0 << "removed";
        QTest::newRow("locked by another task") << qint64(-2) << qint64(-2) << 0 << "locked";
    }
    void fileThatCannotBeHashedAnswersCodeOneAfterTheUnlock()
    {
        QFETCH(qint64, recordedSize);
        QFETCH(qint64, done);
        QFETCH(int, fileIndex);
        QFETCH(QString, setUp);
        HashRig rig("hash-incomplete");
        rig.addDownload(4, patternData(100), recordedSize, done);
        if (setUp == "removed")
            rig.infos->remove({4});
        if (setUp == "locked")
            rig.locks->lock(4, "moveFiles", false);
        rig.hash->calculate(4, fileIndex, QCryptographicHash::Md5);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);
        QCOMPARE(rig.answer().error.code, 1);
        QCOMPARE(rig.answer().error.category, std::string("GenericError"));
        QVERIFY(rig.answer().hash.isEmpty());
        QVERIFY(rig.eventsOf("calculating").isEmpty());
        QCOMPARE(rig.locks->isLocked(4), setUp == "locked");
        if (setUp != "locked")
            QCOMPARE(rig.answer().lockReasonAtAnswer, QString());
    }

    void abortWhileReadingAnswersTheHashersAbortAfterTheUnlock()
    {
        HashRig rig("hash-abort-reading");
        rig.addDownload(6, patternData(48 * 1024 * 1024));
        bool aborted = false;
        QObject::connect(rig.hash.data(), &AbstractDownloadFileCryptographicHash::progressChanged, &rig.receiver,
                         [&rig, &aborted](qint64 id, int fileIndex, qint64, qint64) {
                             if (!std::exchange(aborted, true))
                                 rig.hash->abortCalculate(id, fileIndex);
                         });
        rig.hash->calculate(6, 0, QCryptographicHash::Sha512);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);
        const HashEvent answer = rig.answer();
        QCOMPARE(answer.error.code, 4);
        // The hasher's own abort, not one of its file errors nor the request's abort.
        QCOMPARE(answer.error.category, std::string("GenericError"));
        QVERIFY2(QString::fromStdString(answer.error.source).contains("/qtfilecryptographichash.cpp,"),
                 answer.error.source.c_str());
        QVERIFY(answer.hash.isEmpty());
        QCOMPARE(answer.lockReasonAtAnswer, QString());
        QVERIFY(rig.eventsOf("progress").size() < 100);
        QVERIFY(!rig.locks->isLocked(6));
    }

    // The lock of a live download comes once it has left the pack: an abort
    // meanwhile is answered at once and the lock that comes later is given back.
    void abortWhileWaitingForTheLockLeavesNoLockBehind()
    {
        HashRig rig("hash-abort-waiting");
        rig.addDownload(7, patternData(1000));
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(7));
        rig.deanimate = [](qint64) { return false; }; // the pack reports the removal when the test says
        rig.hash->calculate(7, 0, QCryptographicHash::Md5);
        QTRY_COMPARE(rig.lockReason(7), QString("calculateHash"));
        rig.hash->abortCalculate(7, 0);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);
        QCOMPARE(rig.answer().error.code, 4);
        QVERIFY(QString::fromStdString(rig.answer().error.source).contains("abstractdownloadfilecryptographichash"));
        QVERIFY(rig.locks->isLocked(7));
        rig.pack->removeDownload(7);
        QTRY_VERIFY(!rig.locks->isLocked(7));
        QTRY_COMPARE(rig.lockReason(7), QString());
        QVERIFY(rig.eventsOf("calculating").isEmpty());

        // The download can be hashed again.
        rig.deanimate = {};
        rig.hash->calculate(7, 0, QCryptographicHash::Md5);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 2);
        QCOMPARE(rig.eventsOf("finished").at(1).error.code, 0);
        QVERIFY(!rig.locks->isLocked(7));
    }

    // Asked again at once after an abort, the new request takes the lock still on its way.
    void newRequestAfterAnAbortTakesTheLockOnItsWay()
    {
        HashRig rig("hash-abort-again");
        const QByteArray data = patternData(5000);
        rig.addDownload(8, data);
        const auto live = rig.runningDownload(8);
        rig.hash->calculate(8, 0, QCryptographicHash::Md5);
        rig.hash->abortCalculate(8, 0);
        rig.hash->calculate(8, 0, QCryptographicHash::Sha1);
        rig.hash->calculate(8, 0, QCryptographicHash::Sha1); // already calculating: nothing
        QTRY_COMPARE(rig.eventsOf("finished").size(), 2);
        QTest::qWait(50);
        QCOMPARE(rig.eventsOf("finished").size(), 2);
        QCOMPARE(rig.eventsOf("finished").at(0).error.code, 4);
        QCOMPARE(rig.eventsOf("finished").at(1).error.code, 0);
        QCOMPARE(rig.eventsOf("finished").at(1).hash, QCryptographicHash::hash(data, QCryptographicHash::Sha1));
        QVERIFY(!rig.locks->isLocked(8));
    }

    // One lock per download: another file of it is refused while the first waits for its lock.
    void anotherFileOfTheSameDownloadIsRefusedMeanwhile()
    {
        HashRig rig("hash-other-file");
        const QByteArray data = patternData(3000);
        rig.addDownload(2, data);
        AbstractDownloadPersistentInfo info = rig.infos->info(2);
        info.files.append(info.files.at(0));
        info.files[1].path = "second.bin";
        rig.infos->update(2, info);
        writeFile(rig.path("dl/second.bin"), data);
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(2));
        rig.deanimate = [](qint64) { return false; };
        rig.hash->calculate(2, 0, QCryptographicHash::Md5);
        rig.hash->calculate(2, 1, QCryptographicHash::Md5);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 1);
        QCOMPARE(rig.answer().fileIndex, 1);
        QCOMPARE(rig.answer().error.code, 1);
        QCOMPARE(rig.lockReason(2), QString("calculateHash")); // the first request's lock stays
        rig.pack->removeDownload(2);
        QTRY_COMPARE(rig.eventsOf("finished").size(), 2);
        QCOMPARE(rig.eventsOf("finished").at(1).fileIndex, 0);
        QCOMPARE(rig.eventsOf("finished").at(1).hash, QCryptographicHash::hash(data, QCryptographicHash::Md5));
        QVERIFY(!rig.locks->isLocked(2));
    }

    void abortOfAnUnknownRequestDoesNothing()
    {
        TestLogCapture log;
        HashRig rig("hash-abort-unknown");
        rig.hash->abortCalculate(9, 0);
        QTest::qWait(20);
        QVERIFY(rig.events.isEmpty());
        QVERIFY(!log.text().contains("#9]"));
    }
};

QTEST_GUILESS_MAIN(TestFileHashes)
#include "tst_filehashes.moc"
