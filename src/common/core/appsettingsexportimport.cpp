/*
 * Packs the INI file's bytes and the settings store's values into one marked hash, and restores
 * both from such a file. Export reads the INI file from disk, copies the stored values without the
 * proxy passwords and hands the hash to AppVariantHashFile. Import goes the other way: it checks
 * size, format and header first, then replaces the INI file, and gives the values to the store
 * last. Each failure returns at once, so no later step runs.
 */
#include "appsettingsexportimport.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "appvarianthashfile.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantHash>

namespace {

const QString kAppName = QStringLiteral("Veltrane");
const QString kFormatName = QStringLiteral("QVariantHash");
const QString kAppNameKey = QStringLiteral("AppName");
const QString kFormatNameKey = QStringLiteral("FormatName");
const QString kFormatVersionKey = QStringLiteral("FormatVersion");
const QString kSettingsFileKey = QStringLiteral("SettingsFile");
const QString kSettingsHashKey = QStringLiteral("SettingsHash");

// Asks for the exact stored type. QVariant would readily convert, say, a string to a byte array,
// and a foreign file could then pass for one of ours.
bool hasType(const QVariantHash& hash, const QString& key, QMetaType::Type type)
{
    const auto it = hash.constFind(key);
    return it != hash.cend() && it->metaType().id() == type;
}

// The header says it is ours, and both payloads are there with their own types.
bool isOurFile(const QVariantHash& hash)
{
    // A missing key yields an invalid QVariant, which equals none of the expected values, so
    // absent header fields are refused as wrong ones are. The version must match exactly; a higher
    // one is refused too.
    return hash.value(kAppNameKey) == QVariant(kAppName) && hash.value(kFormatNameKey) == QVariant(kFormatName)
           && hash.value(kFormatVersionKey) == QVariant(AppSettingsExportImport::FormatVersion)
           && hasType(hash, kSettingsFileKey, QMetaType::QByteArray)
           && hasType(hash, kSettingsHashKey, QMetaType::QVariantHash);
}

} // namespace

AppSettingsExportImport::AppSettingsExportImport(QSharedPointer<QSettings> iniSettings,
                                                 QSharedPointer<QtAppAbstractSettingsManager> settings, QObject* parent)
    : QObject(parent), m_iniSettings(std::move(iniSettings)), m_settings(std::move(settings))
{
}

AppSettingsExportImport::~AppSettingsExportImport() = default;

QStringList AppSettingsExportImport::secretSettings()
{
    return {AppSettings::settingName(AppSettings::Http_ProxyPwd), AppSettings::settingName(AppSettings::Https_ProxyPwd),
            AppSettings::settingName(AppSettings::Ftp_ProxyPwd),
            AppSettings::settingName(AppSettings::Socks5_ProxyPwd)};
}

AbstractError AppSettingsExportImport::exportSettings(const QString& file)
{
    // Opened as a plain file to get the exact bytes; changes that QSettings has not yet synced to
    // disk are not among them.
    QFile ini(m_iniSettings->fileName());
    if (!ini.open(QIODevice::ReadOnly))
        return qtFileError(ini, OMX_SOURCE);
    const QByteArray iniBytes = ini.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a short read
    // from a whole file.
    if (ini.error() != QFileDevice::NoError)
        return qtFileError(ini, OMX_SOURCE);
    ini.close();

    QVariantHash stored;
    const auto values = m_settings->values();
    const QStringList secrets = secretSettings();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!secrets.contains(it.key()))
            stored.insert(it.key(), QVariant(it.value()));
    }

    const QVariantHash contents{{kAppNameKey, kAppName},
                                {kFormatNameKey, kFormatName},
                                {kFormatVersionKey, FormatVersion},
                                {kSettingsFileKey, iniBytes},
                                {kSettingsHashKey, stored}};
    return AppVariantHashFile::write(file, contents);
}

AbstractError AppSettingsExportImport::importSettings(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return qtFileError(source, OMX_SOURCE);
    // Checked before anything is deserialized, so an oversized file is never loaded. Exactly
    // 16777216 bytes still pass.
    if (source.size() > MaxFileBytes)
        return genericError(8, OMX_SOURCE);
    QVariantHash contents;
    if (!AppVariantHashFile::deserialize(source, &contents)) {
        // Tells a failed read, reported with the file's own error, from contents that are merely
        // in the wrong format.
        if (source.error() != QFileDevice::NoError)
            return qtFileError(source, OMX_SOURCE);
        return genericError(8, OMX_SOURCE);
    }
    source.close();
    if (!isOurFile(contents))
        return genericError(8, OMX_SOURCE);

    // Done before the store is touched: if the INI file cannot be written, the stored settings
    // stay as they were.
    const AbstractError iniError = AppVariantHashFile::saveWhole(m_iniSettings->fileName(),
                                                                 contents.value(kSettingsFileKey).toByteArray());
    if (iniError.isError())
        return iniError;

    QtAppAbstractSettingsManager::Values values;
    const QVariantHash stored = contents.value(kSettingsHashKey).toHash();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        values.insert(it.key(), it.value().toString());
    // Files never carry the passwords: the ones this store holds stay.
    const auto current = m_settings->values();
    for (const QString& secret : secretSettings()) {
        // A password that the file does carry wins over the present one. One found on neither side
        // is left out and not added as an empty value.
        if (!values.contains(secret) && current.contains(secret))
            values.insert(secret, current.value(secret));
    }
    m_settings->setAllValues(values, QString());
    return AbstractError();
}
