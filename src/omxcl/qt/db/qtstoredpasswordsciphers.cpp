/*
 * Names the settings that hold two password cipher keys, supplies their defaults and builds
 * Blowfish ciphers from them. One cipher per setting is also shared by the whole process behind a
 * mutex. It starts on the default key when first asked for, and a changed setting reaches it only
 * once a cipher built from it is passed to setProcessCipher.
 */
#include "qt/db/qtstoredpasswordsciphers.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "qt/db/blowfishcipher.h"

#include <QMutex>
#include <array>

namespace {

struct ProcessCiphers
{
    QMutex mutex;
    // Indexed by the Setting value, 0 or 1; a third setting needs a larger array, or at() throws.
    std::array<QSharedPointer<const BlowfishCipher>, 2> ciphers;
};

ProcessCiphers& processCiphers()
{
    static ProcessCiphers instance;
    return instance;
}

} // namespace

QString QtStoredPasswordsCiphers::settingName(Setting setting)
{
    switch (setting) {
    case networkPasswordsCipherKey:
        return QStringLiteral("networkPasswordsCipherKey");
    case remoteControlConnectionsCipherKey:
        return QStringLiteral("remoteControlConnectionsCipherKey");
    }
    return QString();
}

QByteArray QtStoredPasswordsCiphers::defaultKey(Setting setting)
{
    switch (setting) {
    case networkPasswordsCipherKey:
        return QByteArrayLiteral("4f1c9e2ab7d3460e8a55c0b1e7f2d913");
    case remoteControlConnectionsCipherKey:
        return QByteArrayLiteral("b83e07d5a1c94f62e9d0357a8c1b6f24");
    }
    return QByteArray();
}

void QtStoredPasswordsCiphers::setupDefaults(QtAppAbstractSettingsManager* settings)
{
    // The key is the text's characters themselves, not decoded hex, so it comes back from a string
    // setting through toUtf8() byte for byte.
    for (Setting s : {networkPasswordsCipherKey, remoteControlConnectionsCipherKey})
        settings->setDefaultValue(settingName(s), QString::fromLatin1(defaultKey(s)));
}

QSharedPointer<BlowfishCipher> QtStoredPasswordsCiphers::createCipher(const QtAppAbstractSettingsManager* settings,
                                                                      Setting setting)
{
    QByteArray key = settings ? settings->value(settingName(setting)).toUtf8() : QByteArray();
    if (key.isEmpty())
        key = defaultKey(setting);
    return QSharedPointer<BlowfishCipher>::create(key);
}

QSharedPointer<const BlowfishCipher> QtStoredPasswordsCiphers::processCipher(Setting setting)
{
    ProcessCiphers& p = processCiphers();
    QMutexLocker lock(&p.mutex);
    QSharedPointer<const BlowfishCipher>& cipher = p.ciphers.at(size_t(setting));
    if (!cipher)
        cipher = createCipher(nullptr, setting);
    // The caller gets its own reference, so a cipher in use outlives its replacement by
    // setProcessCipher.
    return cipher;
}

void QtStoredPasswordsCiphers::setProcessCipher(Setting setting, QSharedPointer<const BlowfishCipher> cipher)
{
    ProcessCiphers& p = processCiphers();
    QMutexLocker lock(&p.mutex);
    // A null cipher puts the default key's cipher back.
    p.ciphers.at(size_t(setting)) = cipher ? std::move(cipher) : createCipher(nullptr, setting);
}
