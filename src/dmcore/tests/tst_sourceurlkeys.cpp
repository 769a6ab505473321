#include <QtTest>
#include "tuners/downloadtunerbysourceurl.h"

class TstSourceUrlKeys : public QObject
{
    Q_OBJECT
private slots:
    void urlKeys_data();
    void urlKeys();
};

void TstSourceUrlKeys::urlKeys_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QStringList>("keys");
    // md5("example.com"), md5("example.com/files"), md5("example.com" + the empty-path text)
    const QString host = "5ababd603b22780302dd8d83498e5172";
    const QString files = "dad6114808cd21bffc1a09c3c794a245";
    const QString root = "537033334717af1479e307d65ee1d536";
    QTest::newRow("file in a directory") << QUrl("http://example.com/files/a.zip") << QStringList{host, files};
    QTest::newRow("host and path fold case") << QUrl("HTTPS://Example.COM/Files/B.ZIP") << QStringList{host, files};
    QTest::newRow("same directory") << QUrl("ftp://example.com/files/other.iso") << QStringList{host, files};
    QTest::newRow("directory with trailing slash") << QUrl("http://example.com/files/") << QStringList{host, files};
    QTest::newRow("decoded path") << QUrl("http://example.com/Fi%6Ces/x.bin") << QStringList{host, files};
    QTest::newRow("backslash") << QUrl("http://example.com/files%5Cx.bin") << QStringList{host, files};
    QTest::newRow("user, query, fragment") << QUrl("http://me:secret@example.com/files/a.zip?token=1#part")
                                           << QStringList{host, files};
    QTest::newRow("file at the root") << QUrl("http://example.com/a.zip") << QStringList{host, root};
    QTest::newRow("empty path") << QUrl("http://example.com") << QStringList{host, root};
    QTest::newRow("root") << QUrl("http://example.com/") << QStringList{host, root};
    QTest::newRow("port 80 differs from none")
        << QUrl("http://example.com:80/files/a.zip")
        << QStringList{"05498dea081d1143c7fd89407eb73a3e", "f18cc4629af8cade7a194ced3c3d4e71"};
    QTest::newRow("deeper directory")
        << QUrl("http://example.com/dir/sub/f.txt") << QStringList{host, "a649c419d55bfccb4c5dd76c7d9268f0"};
    QTest::newRow("file: has no host") << QUrl("file:///home/u/a.zip") << QStringList{};
    QTest::newRow("no address") << QUrl() << QStringList{};
    QTest::newRow("relative") << QUrl("files/a.zip") << QStringList{};
}

void TstSourceUrlKeys::urlKeys()
{
    QFETCH(QUrl, url);
    QFETCH(QStringList, keys);
    QCOMPARE(DownloadTunerBySourceUrl::urlKeys(url), keys);
}

QTEST_APPLESS_MAIN(TstSourceUrlKeys)
#include "tst_sourceurlkeys.moc"
