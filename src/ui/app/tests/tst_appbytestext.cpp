#include <QtTest>

#include "appbytestext.h"

class tst_AppBytesText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void sizesAndSpeeds_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("shortUnits");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("speed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << false << false << false << "0 B";
        QTest::newRow("1000 stays bytes") << qint64(1000) << false << false << false << "1000 B";
        QTest::newRow("1001 steps up") << qint64(1001) << false << false << false << "0.98 KB";
        QTest::newRow("trailing zero kept") << qint64(1536) << false << false << false << "1.50 KB";
        QTest::newRow("10 KB cut") << qint64(10240) << false << false << false << "10 KB";
        QTest::newRow("1000 KB") << qint64(1024000) << false << false << false << "1000 KB";
        QTest::newRow("1023 KB is 1 MB") << qint64(1047552) << false << false << false << "1 MB";
        QTest::newRow("1 MB") << qint64(1048576) << false << false << false << "1 MB";
        QTest::newRow("never past TB") << (qint64(1) << 60) << false << false << false << "1048576 TB";
        QTest::newRow("speed long") << qint64(2621440) << false << false << true << "2.50 MB/s";
        QTest::newRow("speed short compact") << qint64(2621440) << true << true << true << "2.5 M/s";
        QTest::newRow("short compact size") << qint64(15 * 1024 * 1024 + 512 * 1024) << true << true << false << "16 M";
        QTest::newRow("negative") << qint64(-1) << false << false << false << QString();
    }
    void sizesAndSpeeds()
    {
        QFETCH(qint64, value);
        QFETCH(bool, shortUnits);
        QFETCH(bool, compact);
        QFETCH(bool, speed);
        QFETCH(QString, expected);
        QCOMPARE(bytesAsText(value, shortUnits, compact, speed), expected);
    }

    void progress_data()
    {
        const QString dash = QString(" / ") + QChar(0x2014);
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("shortUnits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole numbers") << qint64(5242880) << qint64(10485760) << false << "5 / 10 MB";
        QTest::newRow("decimals") << qint64(1572864) << qint64(3355443) << false << "1.50 / 3.20 MB";
        QTest::newRow("nothing done") << qint64(0) << qint64(500) << false << "0 / 500 B";
        QTest::newRow("lower step brought up") << qint64(512 * 1024) << qint64(20 * 1024 * 1024) << true << "0.50 / 20 M";
        QTest::newRow("unknown total") << qint64(1000) << qint64(-1) << false << "1000 B" + dash;
        QTest::newRow("zero total") << qint64(500) << qint64(0) << false << "500 B" + dash;
        QTest::newRow("complete") << qint64(700) << qint64(700) << false << "700 B";
        QTest::newRow("empty complete") << qint64(0) << qint64(0) << false << "0 B";
        QTest::newRow("both unknown") << qint64(-1) << qint64(-1) << false << QString();
    }
    void progress()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(bool, shortUnits);
        QFETCH(QString, expected);
        QCOMPARE(bytesProgressAsText(done, total, shortUnits, false), expected);
    }

    void commaLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(bytesAsText(1536, false, false, false), QString("1,50 KB"));
        QCOMPARE(bytesProgressAsText(1572864, 3355443, false, false), QString("1,50 / 3,20 MB"));
    }
};

QTEST_GUILESS_MAIN(tst_AppBytesText)
#include "tst_appbytestext.moc"
