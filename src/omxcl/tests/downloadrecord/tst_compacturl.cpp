#include "data/qt/qtcompacturl.h"

#include <QBuffer>
#include <QTest>
#include <QThread>

namespace {

// Every reading of the URL a reader may ask for, side by side.
void compareUrls(const QUrl& got, const QUrl& expected)
{
    QCOMPARE(got, expected);
    QCOMPARE(got.isValid(), expected.isValid());
    QCOMPARE(got.isEmpty(), expected.isEmpty());
    QCOMPARE(got.toString(QUrl::FullyEncoded), expected.toString(QUrl::FullyEncoded));
    QCOMPARE(got.toString(), expected.toString());
    QCOMPARE(got.host(), expected.host());
    QCOMPARE(got.path(), expected.path());
    QCOMPARE(got.hasQuery(), expected.hasQuery());
    QCOMPARE(got.hasFragment(), expected.hasFragment());
}

QByteArray streamed(const auto& url)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << url;
    return bytes;
}

} // namespace

class TestCompactUrl : public QObject
{
    Q_OBJECT
private slots:
    // A stored row's text reads as the URL its tolerant parse gives, and a URL
    // set from its parsed form reads the same, odd forms included.
    void readsAsTheParsedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << "https://media.example.tv/pub/679/ubuntu-firmware-91667.zip";
        QTest::newRow("query and fragment") << "http://h.example/a?b=1&c=%20d#frag";
        QTest::newRow("empty query and fragment") << "http://h.example/a?#";
        QTest::newRow("user, port, upper-case scheme") << "HTTP://user:pw@Host.Example:8080/x";
        QTest::newRow("spaces and non-ASCII") << QString::fromUtf8("http://h.example/a b/\xc3\xa9t\xc3\xa9 x.bin");
        QTest::newRow("international name") << QString::fromUtf8("http://b\xc3\xbc\x63her.example/\xe2\x82\xac");
        QTest::newRow("percent forms") << "http://h.example/a%2Fb%zz%41";
        QTest::newRow("local file") << "file:///home/user/a file.torrent";
        QTest::newRow("magnet") << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a";
        QTest::newRow("IPv6") << "http://[::1]:80/a";
        QTest::newRow("invalid host") << "http://[bad/a";
        QTest::newRow("relative") << "a/b?c";
        QTest::newRow("space only") << " ";
    }
    void readsAsTheParsedText()
    {
        QFETCH(QString, text);
        const QUrl parsed = text.isEmpty() ? QUrl() : QUrl(text, QUrl::TolerantMode);
        const QtCompactUrl loaded = QtCompactUrl::fromTolerantText(text);
        compareUrls(loaded.toUrl(), parsed);
        const QtCompactUrl set(parsed);
        compareUrls(set.toUrl(), parsed);
        QVERIFY(loaded == set);
        QVERIFY(loaded == parsed);
        QCOMPARE(loaded.isEmpty(), parsed.isEmpty());
        QCOMPARE(loaded.isValid(), parsed.isValid());
        QCOMPARE(loaded.host(), parsed.host());
        QCOMPARE(loaded.isNull(), text.isEmpty());
        // The rows' form: a stored text in another form reads as its parse's.
        QCOMPARE(loaded.toString(QUrl::FullyEncoded), parsed.toString(QUrl::FullyEncoded));
        QCOMPARE(set.toString(QUrl::FullyEncoded), parsed.toString(QUrl::FullyEncoded));
        QCOMPARE(set.toString(), parsed.toString());
        // Streams write the URL's own form and read what a URL reads from it.
        QCOMPARE(streamed(loaded), streamed(parsed));
        QByteArray bytes = streamed(parsed);
        QDataStream in(&bytes, QIODevice::ReadOnly);
        QtCompactUrl back;
        in >> back;
        QDataStream again(&bytes, QIODevice::ReadOnly);
        QUrl read;
        again >> read;
        compareUrls(back.toUrl(), read);
    }

    // URLs whose encoded text parses to another URL are kept as they were set.
    void urlsWhoseTextReadsOtherwise()
    {
        QUrl colonPath;
        colonPath.setPath("a:b");
        QUrl relativeWithHost("http://h.example");
        relativeWithHost.setPath("rel");
        QUrl decodedPercent("http://h.example/");
        decodedPercent.setPath("/a%2Fb", QUrl::DecodedMode);
        for (const QUrl& url : {colonPath, relativeWithHost, decodedPercent}) {
            const QtCompactUrl compact(url);
            compareUrls(compact.toUrl(), url);
            QCOMPARE(compact.toString(QUrl::FullyEncoded), url.toString(QUrl::FullyEncoded));
            QVERIFY(compact == url);
            QVERIFY(!compact.isNull());
        }
        QVERIFY(!(QtCompactUrl(colonPath) == QtCompactUrl::fromTolerantText("a:b")));
    }

    // Parses are kept for the last few texts read in a thread: a text freed and
    // another made in its memory, more texts than are kept, and other threads
    // each read as themselves.
    void recentParsesReadAsTheirOwnTexts()
    {
        for (int i = 0; i < 50; ++i) {
            const QString text = QStringLiteral("http://a.example/%1").arg(i % 10);
            const QtCompactUrl url = QtCompactUrl::fromTolerantText(text);
            QCOMPARE(url.toUrl(), QUrl(text));
            QCOMPARE(url.path(), QUrl(text).path());
        }
        QList<QtCompactUrl> urls;
        for (int i = 0; i < 70; ++i)
            urls.append(QtCompactUrl::fromTolerantText(QStringLiteral("http://h%1.example/x").arg(i)));
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < urls.size(); i += 1 + round)
                QCOMPARE(urls.at(i).host(), QStringLiteral("h%1.example").arg(i));
        }
        // The steps of downloads running at once read their URLs in turn:
        // forty such URLs read round and round are parsed once each.
        QList<QtCompactUrl> running;
        for (int i = 0; i < 40; ++i)
            running.append(QtCompactUrl::fromTolerantText(QStringLiteral("http://r.example/%1").arg(i)));
        const quint64 parsesBefore = QtCompactUrl::threadParsesCount();
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < running.size(); ++i)
                QCOMPARE(running.at(i).path(), QStringLiteral("/%1").arg(i));
        }
        QCOMPARE(QtCompactUrl::threadParsesCount() - parsesBefore, quint64(running.size()));
        QString other;
        QThread* thread = QThread::create([&] {
            other = urls.at(2).host();
            other += urls.at(3).host();
        });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        QCOMPARE(other, QStringLiteral("h2.exampleh3.example"));
        QCOMPARE(urls.at(2).host(), QStringLiteral("h2.example"));
    }

    // Copies share one block; a new value set on one leaves the others; texts
    // that differ but parse to the same URL compare equal.
    void copiesAndEquality()
    {
        QtCompactUrl a = QtCompactUrl::fromTolerantText("http://h.example/a");
        QtCompactUrl b = a;
        QtCompactUrl c(std::move(b));
        QVERIFY(b.isNull());
        b = QUrl("http://h.example/b");
        QCOMPARE(a.toString(), QString("http://h.example/a"));
        QCOMPARE(c.toString(), QString("http://h.example/a"));
        QCOMPARE(b.toString(), QString("http://h.example/b"));
        QVERIFY(!(a == b));
        QVERIFY(QtCompactUrl::fromTolerantText("HTTP://H.example/a") == a);
        QVERIFY(QtCompactUrl() == QtCompactUrl(QUrl()));
        QVERIFY(QtCompactUrl() == QUrl());
        QVERIFY(!(QtCompactUrl() == a));
        a = a;
        QCOMPARE(a.toString(), QString("http://h.example/a"));
        a.clear();
        QVERIFY(a.isNull() && a.isEmpty() && !a.isValid());
        QCOMPARE(c.toString(), QString("http://h.example/a"));
    }
};

QTEST_GUILESS_MAIN(TestCompactUrl)
#include "tst_compacturl.moc"
