/*
 * Checks a 64-bit block cipher at three levels: single blocks against published vectors, texts
 * that are padded and enciphered, and ciphers whose key comes from a settings store. The _data
 * functions fill rows that Qt Test hands one at a time to the test they are named after. The last
 * test builds a new cipher after each change of a setting, so it sees the key that is stored at
 * that moment.
 */
#include <QtTest>
#include "qt/db/blowfishcipher.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/db/qtstoredpasswordsciphers.h"

class TstBlowfishCipher : public QObject
{
    Q_OBJECT
private slots:
    void publishedVectors_data();
    void publishedVectors();
    void paddedSizes_data();
    void paddedSizes();
    void roundTripAndWrongKey();
    void trailingPartialBlockIsKept();
    void keyIsASettingWithTheBuiltInDefault();
};

void TstBlowfishCipher::publishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Schneier's ECB test vectors (hex).
    const char* rows[][3] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QByteArray::fromHex(r[0]) << QByteArray::fromHex(r[1]) << QByteArray::fromHex(r[2]);
}

void TstBlowfishCipher::publishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // Reads four bytes big-endian, so the first byte is the highest. For the plain text
    // 0123456789ABCDEF, left becomes 0x01234567 and right 0x89ABCDEF.
    auto word = [](const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); };
    const BlowfishCipher bf(key);
    std::uint32_t left = word(plain, 0);
    std::uint32_t right = word(plain, 4);
    bf.encryptBlock(left, right);
    QCOMPARE(left, word(cipher, 0));
    QCOMPARE(right, word(cipher, 4));
    // Works in place on the two words encryptBlock has just changed, so this checks the inverse
    // with the same key schedule.
    bf.decryptBlock(left, right);
    QCOMPARE(left, word(plain, 0));
    QCOMPARE(right, word(plain, 4));
}

void TstBlowfishCipher::paddedSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    // Padding adds at least one byte, so that decryption can find the length: 0 bytes become 8, a
    // full block of 8 becomes 16, and 9 become 16 as well.
    QTest::newRow("0 bytes") << QString() << 8;
    QTest::newRow("8 bytes") << QStringLiteral("12345678") << 16;
    QTest::newRow("9 bytes") << QStringLiteral("123456789") << 16;
    QTest::newRow("7 bytes, 4 characters") << QStringLiteral("ü€a") << 8; // UTF-8 length counts
}

void TstBlowfishCipher::paddedSizes()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    const BlowfishCipher bf(QByteArray("key"));
    const QByteArray value = bf.encryptString(text);
    QCOMPARE(value.size(), size);
    QCOMPARE(bf.decryptToString(value), text);
}

void TstBlowfishCipher::roundTripAndWrongKey()
{
    const BlowfishCipher bf(QByteArray("first key"));
    const QString text = QStringLiteral("pässwörd 密码 ok");
    const QByteArray value = bf.encryptString(text);
    QCOMPARE(bf.encryptString(text), value); // equal texts, equal bytes: usable as keys
    QVERIFY(!value.contains(text.toUtf8()));
    QCOMPARE(bf.decryptToString(value), text);
    // A wrong key is not reported as an error here; the result is merely some other text.
    QVERIFY(BlowfishCipher(QByteArray("second key")).decryptToString(value) != text);
    // Empty input holds no padded block, yet it gives an empty text instead of failing.
    QCOMPARE(bf.decryptToString(QByteArray()), QString());
}

void TstBlowfishCipher::trailingPartialBlockIsKept()
{
    const BlowfishCipher bf(QByteArray("k"));
    // Three bytes are padded to one block of 8. With three more appended, decrypt gets 11 bytes:
    // it deciphers the whole block and passes the last three through unchanged.
    const BlowfishCipher::Bytes value = bf.encrypt({'a', 'b', 'c'});
    BlowfishCipher::Bytes longer = value;
    longer.insert(longer.end(), {'x', 'y', 'z'});
    const BlowfishCipher::Bytes out = bf.decrypt(longer);
    // The padding check fails on the odd tail, so nothing is removed.
    QCOMPARE(out.size(), size_t(11));
    QCOMPARE(BlowfishCipher::Bytes(out.end() - 3, out.end()), (BlowfishCipher::Bytes{'x', 'y', 'z'}));
    QCOMPARE(BlowfishCipher::Bytes(out.begin(), out.begin() + 3), (BlowfishCipher::Bytes{'a', 'b', 'c'}));
}

void TstBlowfishCipher::keyIsASettingWithTheBuiltInDefault()
{
    using C = QtStoredPasswordsCiphers;
    QtAppSettingsInMemoryManager settings;
    C::setupDefaults(&settings);
    const QString text = QStringLiteral("secret");
    for (C::Setting s : {C::networkPasswordsCipherKey, C::remoteControlConnectionsCipherKey}) {
        const QByteArray builtIn = BlowfishCipher(C::defaultKey(s)).encryptString(text);
        // The setting still holds its default at this point, so the cipher must match one built
        // straight from defaultKey.
        QCOMPARE(C::createCipher(&settings, s)->encryptString(text), builtIn);
        settings.setValue(C::settingName(s), QStringLiteral("another key"));
        QVERIFY(C::createCipher(&settings, s)->encryptString(text) != builtIn);
        settings.setValue(C::settingName(s), QString()); // a key cannot be empty
        QCOMPARE(C::createCipher(&settings, s)->encryptString(text), builtIn);
    }
    // If both settings had one default, the loop above could pass even with the two mixed up.
    QVERIFY(C::defaultKey(C::networkPasswordsCipherKey) != C::defaultKey(C::remoteControlConnectionsCipherKey));
}

QTEST_GUILESS_MAIN(TstBlowfishCipher)
#include "tst_blowfishcipher.moc"
