/*
 * Checks chunked file hashing against the system's sha256sum tool and covers its early endings. In
 * the first test the hash object works in a file thread and its signals are queued back to the
 * test; in the second it stays in the test's thread, where a missing file and an abort are
 * reported before the call returns. The expected numbers of progress reports rest on chunks of
 * 262144 bytes.
 */
#include "filetestsupport.h"
#include "qtfilecryptographichash.h"
#include "qtfileopsthreadsmanager.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestFileHash : public QObject
{
    Q_OBJECT

    static QByteArray sha256sum(const QString& path)
    {
        // The tool prints the hex digest, a space and then the name, so the part before the first
        // space is decoded. If the tool does not finish in time the result is empty, which matches
        // no SHA-256 digest and fails the comparison.
        QProcess p;
        p.start("sha256sum", {path});
        if (!p.waitForFinished(10000))
            return {};
        return QByteArray::fromHex(p.readAllStandardOutput().split(' ').value(0));
    }

private slots:
    void matchesSha256sum_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("progressReports");
        QTest::newRow("empty") << qint64(0) << 0;
        // One report per chunk, a partial one included: 262145 bytes make 2, 20 * 262144 + 3 make
        // 21, and an empty file makes none.
        QTest::newRow("one byte over a chunk") << qint64(262145) << 2;
        QTest::newRow("odd") << qint64(999) << 1;
        QTest::newRow("large") << qint64(20 * 262144 + 3) << 21;
    }

    void matchesSha256sum()
    {
        QFETCH(qint64, size);
        QFETCH(int, progressReports);
        QTemporaryDir dir;
        const QString path = dir.filePath("f.bin");
        filetest::writeFile(path, filetest::patternBytes(size, 7));
        QtFileOpsThreadsManager threads(QSharedPointer<std::atomic<qint64>>::create(1), false, true);
        QtFileCryptographicHash hash;
        hash.moveToThread(threads.thread(path));
        // Both signals come from the file thread: they are taken in this thread, in order, so an
        // empty file's end that comes before any wait is not missed.
        QList<QVariantList> finished;
        QList<QVariantList> progress;
        connect(&hash, &QtFileCryptographicHash::progressChanged, this,
                [&progress](qint64 current, qint64 total) { progress.append({current, total}); },
                Qt::QueuedConnection);
        connect(&hash, &QtFileCryptographicHash::finished, this,
                [&finished](const QString& file, const QByteArray& result, const AbstractError& error) {
                    finished.append({file, result, QVariant::fromValue(error)});
                }, Qt::QueuedConnection);
        // Both connections must exist before this call, as the file thread may emit at once.
        hash.calculate(path, QCryptographicHash::Sha256);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
        QCOMPARE(finished.at(0).at(0).toString(), path);
        QCOMPARE(finished.at(0).at(2).value<AbstractError>().code, 0);
        QCOMPARE(finished.at(0).at(1).toByteArray().toHex(), sha256sum(path).toHex());
        // No further wait is needed: progress and finished are queued to the same receiver in
        // order, so once the end is here the reports sent before it are too.
        QCOMPARE(progress.size(), progressReports);
        if (progressReports) {
            QCOMPARE(progress.last().at(0).toLongLong(), size);
            QCOMPARE(progress.last().at(1).toLongLong(), size);
        }
        // Brings the hash back before it is destroyed here. The move must run in its current
        // thread, and blocking keeps this function from ending first.
        QMetaObject::invokeMethod(&hash, [&hash] { hash.moveToThread(QCoreApplication::instance()->thread()); },
                                  Qt::BlockingQueuedConnection);
    }

    void abortMissingAndBusy()
    {
        QTemporaryDir dir;
        QtFileCryptographicHash hash;
        QSignalSpy finished(&hash, &QtFileCryptographicHash::finished);
        hash.abort(); // idle
        // No event loop has run when the result is checked: the failure to open is emitted inside
        // calculate(), with an empty digest.
        hash.calculate(dir.filePath("missing"), QCryptographicHash::Sha256);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(2).value<AbstractError>().category, std::string("QtFileError"));
        QVERIFY(finished.at(0).at(1).toByteArray().isEmpty());

        filetest::writeFile(dir.filePath("a"), filetest::patternBytes(3 * 262144));
        filetest::writeFile(dir.filePath("b"), "b");
        // Three chunks are more than calculate() handles before returning, so the hash is still
        // busy for the ignored second call and for abort().
        hash.calculate(dir.filePath("a"), QCryptographicHash::Sha256);
        hash.calculate(dir.filePath("b"), QCryptographicHash::Sha256); // ignored while busy
        hash.abort();
        // abort() emitted the end of "a" itself, and the ignored "b" got no finished signal of its
        // own.
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(0).toString(), dir.filePath("a"));
        QCOMPARE(finished.at(1).at(2).value<AbstractError>().code, 4);
        QCOMPARE(finished.at(1).at(2).value<AbstractError>().category, std::string("GenericError"));
        QTest::qWait(20); // the step already posted finds nothing to do
        QCOMPARE(finished.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFileHash)
#include "tst_filehash.moc"
