/*
 * Checks how Vlt5PreviewsCache reads a folder of preview images into a small and a large table,
 * both keyed by the number that starts the file name. Each test fills a temporary folder or names
 * a missing one, builds a cache on it, calls loadAll() and then inspects the tables. Files that do
 * not qualify must be left out without stopping the rest.
 */
#include <QtTest>

#include <sys/stat.h>

#include "vlt5fixture.h"
#include "vlt5previewscache.h"

// The previous version's preview images on disk.
class TstVlt5PreviewsCache : public QObject
{
    Q_OBJECT
private:
    // A failed QVERIFY here returns only from this helper; the calling test is marked as failed
    // but runs on.
    static void write(const QDir& dir, const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void readsTheFolder()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        const QByteArray small = Vlt5Fixture::png(32, 24);
        const QByteArray large = Vlt5Fixture::png(200, 150);
        write(dir, QStringLiteral("17_32_0.png"), small);
        write(dir, QStringLiteral("17_200_0.png"), large);
        write(dir, QStringLiteral("17_32.png"), small);
        write(dir, QStringLiteral("preview.png"), small);
        // Extra text after the third number does not disqualify a file: id 18 is expected below.
        write(dir, QStringLiteral("18_32_0_old.png"), small);
        write(dir, QStringLiteral("19_32_0.png"), QByteArray("\xff\xd8\xff\xe0 a JPEG start"));
        write(dir, QStringLiteral("20_32_0.png"), small.left(small.size() / 2));
        write(dir, QStringLiteral("21_32_0.png"), QByteArray());
        // The middle number of the name picks the table, not the real image size, so this 200 by
        // 150 image competes for the small entry of id 22.
        write(dir, QStringLiteral("22_32_0.png"), large);
        write(dir, QStringLiteral("22_32_1.png"), small);
        // This id does not fit into the 32-bit key, whose largest value is 2147483647.
        write(dir, QStringLiteral("99999999999_32_0.png"), small);
        write(dir, QStringLiteral("23_32_0.jpg"), small);
        QVERIFY(dir.mkdir(QStringLiteral("24_32_0.png")));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("17_32_0.png")), dir.filePath(QStringLiteral("25_32_0.png"))));
        // Too large to be a preview: skipped unread.
        {
            QFile big(dir.filePath(QStringLiteral("26_32_0.png")));
            QVERIFY(big.open(QIODevice::WriteOnly));
            // The file starts with a valid PNG, so its size is the only reason to skip it.
            big.write(small);
            big.resize(Vlt5PreviewsCache::MaxFileSize + 1);
        }

        Vlt5PreviewsCache cache(dir);
        cache.loadAll();
        QCOMPARE(cache.smallPreviews().value(17).data, small);
        QCOMPARE(cache.smallPreviews().value(17).size, QSize(32, 24));
        QCOMPARE(cache.largePreviews().value(17).size, QSize(200, 150));
        QVERIFY(cache.smallPreviews().contains(18));
        QVERIFY(cache.smallPreviews().contains(25));
        for (int id : {19, 20, 21, 23, 24, 26})
            QVERIFY2(!cache.smallPreviews().contains(id), QByteArray::number(id).constData());
        // One of the two files of id 22, whole.
        const QSize kept = cache.smallPreviews().value(22).size;
        QVERIFY(kept == QSize(200, 150) || kept == QSize(32, 24));
        // Ids 17, 18, 22 and 25; the total also rules out entries from the malformed names.
        QCOMPARE(cache.smallPreviews().size(), 4);
        QCOMPARE(cache.largePreviews().size(), 1);
    }

    // Opening a FIFO that has no writer blocks, and /dev/zero never ends, so the file type must be
    // checked before reading, also behind links.
    void fifoIsSkippedNotWaitedOn()
    {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("5_32_0.png"))).constData(), 0600), 0);
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("5_32_0.png")), dir.filePath(QStringLiteral("6_32_0.png"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("7_32_0.png"))));
        write(dir, QStringLiteral("8_32_0.png"), Vlt5Fixture::png(4, 4));
        Vlt5PreviewsCache cache(dir);
        cache.loadAll();
        QCOMPARE(cache.smallPreviews().keys(), QList<qint32>{8});
    }

    void missingFolder()
    {
        Vlt5PreviewsCache cache(QDir(QStringLiteral("/nonexistent/previewcache")));
        cache.loadAll();
        QVERIFY(cache.smallPreviews().isEmpty() && cache.largePreviews().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstVlt5PreviewsCache)
#include "tst_vlt5previewscache.moc"
