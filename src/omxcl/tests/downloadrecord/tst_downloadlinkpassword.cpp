#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/qtstoredpasswordsciphers.h"

#include <QDataStream>
#include <QScopeGuard>
#include <QTest>

namespace {

using Link = AbstractDownloadLinkPassword;

// Every byte the record's key/value form streams, as the exchange file and LxIpc carry it.
QByteArray streamedRecord(const AbstractDownloadPersistentInfo& info)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << toVariantHash(info);
    return bytes;
}

AbstractDownloadSourceInfo sourceOf(const char* url)
{
    AbstractDownloadSourceInfo source;
    source.url = QUrl(QString::fromLatin1(url));
    return source;
}

} // namespace

// A link's password leaves its URL for the record's custom data, enciphered, and comes
// back only for the transfer of that URL's user.
class TestDownloadLinkPassword : public QObject
{
    Q_OBJECT
private slots:
    void passwordsLeaveTheirUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        QTest::newRow("ftp") << "ftp://user:Xq7-unique-secret@host/file" << "ftp://user@host/file"
                             << "Xq7-unique-secret";
        QTest::newRow("encoded, port, query") << "http://u:p%40ss%3Aw@h:8080/a?b=1#c" << "http://u@h:8080/a?b=1#c"
                                              << "p@ss:w";
        QTest::newRow("empty password") << "ftp://user:@host/f" << "ftp://user@host/f" << "";
        QTest::newRow("user only") << "ftp://user@host/f" << "ftp://user@host/f" << "";
        QTest::newRow("an @ past the host") << "http://h/p?x=a:b@c" << "http://h/p?x=a:b@c" << "";
        QTest::newRow("IPv6 host") << "http://[::1]:8080/f" << "http://[::1]:8080/f" << "";
        QTest::newRow("no scheme") << "//user:pw@host/f" << "//user@host/f" << "pw";
        QTest::newRow("a path like a login") << "a/b://user:pw@host/f" << "a/b://user:pw@host/f" << "";
    }

    void passwordsLeaveTheirUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, stored);
        QFETCH(QString, password);
        AbstractDownloadSourceInfo source;
        source.url = QUrl(url);
        const bool held = url != stored;
        QCOMPARE(Link::mayBeInUrl(url), held);
        QCOMPARE(Link::moveOutOfUrl(source), held);
        QCOMPARE(source.url.toString(), stored);
        QCOMPARE(Link::password(source), password);
        QCOMPARE(source.rarelySet->customData.contains(Link::CustomDataKey), !password.isEmpty());
        QVERIFY(!Link::mayBeInUrl(source.url.toString(QUrl::FullyEncoded)));
        QVERIFY(!Link::moveOutOfUrl(source));
    }

    void everyUrlOfTheRecordLosesItsPasswordAndNoCopyHoldsIt()
    {
        const QByteArray secret = "Xq7-unique-secret";
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl("ftp://user:" + secret + "@host/file");
        info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), QVariantHash{{"X-A", "1"}});
        info.alternativeSource.edit().url = QUrl("http://other:" + secret + "@h2/f");
        AbstractDownloadMirrorInfo mirror;
        mirror.source.url = QUrl("https://m:" + secret + "@h3/f");
        info.rarelySet.edit().mirrors.append(mirror);
        QVERIFY(streamedRecord(info).contains(secret));
        QVERIFY(Link::mayBeInUrls(info));

        QVERIFY(Link::moveOutOfUrls(info));
        QVERIFY(!Link::mayBeInUrls(info));
        QVERIFY(!streamedRecord(info).contains(secret));
        QVERIFY(!streamedRecord(info).contains(secret.toHex()));
        QCOMPARE(info.source.url.toString(), QStringLiteral("ftp://user@host/file"));
        QCOMPARE(info.source.rarelySet->customData.value(QStringLiteral("headers")).toHash().value("X-A"), "1");
        QCOMPARE(Link::password(info.source), QString::fromLatin1(secret));
        QCOMPARE(Link::password(info.alternativeSource.get()), QString::fromLatin1(secret));
        QCOMPARE(Link::password(info.rarelySet->mirrors.first().source), QString::fromLatin1(secret));
        // The stored form brings the password back with the record.
        const AbstractDownloadPersistentInfo read = persistentInfoFromVariantHash(toVariantHash(info));
        QCOMPARE(Link::password(read.source), QString::fromLatin1(secret));
        QVERIFY(!Link::moveOutOfUrls(info));
    }

    // The password belongs to the URL's user at its server.
    void aNewUrlKeepsThePasswordOnlyForTheSameUserAndServer_data()
    {
        QTest::addColumn<QString>("newUrl");
        QTest::addColumn<bool>("kept");
        QTest::newRow("another path") << "ftp://user@host/other" << true;
        QTest::newRow("another host") << "ftp://user@elsewhere/file" << false;
        QTest::newRow("another scheme") << "ftps://user@host/file" << false;
        QTest::newRow("another user") << "ftp://admin@host/file" << false;
        QTest::newRow("no user") << "ftp://host/file" << false;
    }

    void aNewUrlKeepsThePasswordOnlyForTheSameUserAndServer()
    {
        QFETCH(QString, newUrl);
        QFETCH(bool, kept);
        AbstractDownloadSourceInfo source = sourceOf("ftp://user:pw@host/file");
        QVERIFY(Link::moveOutOfUrl(source));
        source.setUrl(QUrl(newUrl));
        QCOMPARE(Link::password(source), kept ? QStringLiteral("pw") : QString());
        QCOMPARE(source.rarelySet->customData.contains(Link::CustomDataKey), kept);
    }

    void anotherKeyGivesNoPassword()
    {
        AbstractDownloadSourceInfo source = sourceOf("ftp://user:pw@host/file");
        QVERIFY(Link::moveOutOfUrl(source));
        const auto restore = qScopeGuard([] {
            QtStoredPasswordsCiphers::setProcessCipher(QtStoredPasswordsCiphers::networkPasswordsCipherKey, {});
        });
        QtStoredPasswordsCiphers::setProcessCipher(QtStoredPasswordsCiphers::networkPasswordsCipherKey,
                                                   QSharedPointer<BlowfishCipher>::create(QByteArray("another key")));
        QCOMPARE(Link::password(source), QString());
    }
};

QTEST_APPLESS_MAIN(TestDownloadLinkPassword)
#include "tst_downloadlinkpassword.moc"
