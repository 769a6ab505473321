#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class BlowfishCipher;
class QtAppAbstractSettingsManager;

// The keys of the two stored-password ciphers are settings; their defaults
// are the keys that stored data (and the previous version's importer) use.
class QtStoredPasswordsCiphers
{
public:
    enum Setting
    {
        networkPasswordsCipherKey,
        remoteControlConnectionsCipherKey,
    };

    static QString settingName(Setting setting);
    static QByteArray defaultKey(Setting setting);
    static void setupDefaults(QtAppAbstractSettingsManager* settings);
    // The cipher keyed by the setting's value (its UTF-8 bytes); the default key
    // when the value is empty, since a key must not be.
    static QSharedPointer<BlowfishCipher> createCipher(const QtAppAbstractSettingsManager* settings, Setting setting);

    // The process's one cipher of the setting, for what no table of its own keeps (a
    // link's password in a download's record): the application sets it from its settings
    // when the database opens; until then, and in programs that set none, the default key's.
    // Any thread.
    static QSharedPointer<const BlowfishCipher> processCipher(Setting setting);
    static void setProcessCipher(Setting setting, QSharedPointer<const BlowfishCipher> cipher);
};
