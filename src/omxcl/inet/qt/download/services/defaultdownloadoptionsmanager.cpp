/*
 * Converts default option values between QVariant and the text kept in the settings, where empty
 * text stands for no default. setValue and value must stay mirror images: each option has to be
 * written and read in the same form, so a new option needs a case in both switches. No value is
 * cached here; each call goes to m_settings.
 */
#include "defaultdownloadoptionsmanager.h"

#include "app/qt/qtappabstractsettingsmanager.h"

#include <QMetaEnum>

using Option = AbstractDownloadOption;

DefaultDownloadOptionsManager::DefaultDownloadOptionsManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                             QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

QString DefaultDownloadOptionsManager::settingName(AbstractDownloadOption::Option o)
{
    // A combination of options has no key: it names no single setting.
    const char* key = QMetaEnum::fromType<AbstractDownloadOption::Option>().valueToKey(int(o));
    // valueToKey gives null for a value without a key, which becomes an empty string here, so such
    // values share the bare prefix as their name.
    return QStringLiteral("DownloadOption_") + QLatin1String(key);
}

void DefaultDownloadOptionsManager::setValue(AbstractDownloadOption::Option o, const QVariant& v)
{
    QString text;
    if (!v.isNull()) {
        switch (o) {
        case Option::AddDateToFileName:
        case Option::DownloadSubtitles:
            // False is written as "0" and not as empty text, so that it stays distinct from having
            // no default.
            text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case Option::PreferredFileType:
        case Option::PreferredVideoHeight:
            text = QString::number(v.toInt());
            break;
        case Option::PreferredSubtitlesLanguagesCodes:
            // A list of "en" and "de" is kept as "en,de" and split again by value(); an empty list
            // gives empty text and so removes the default.
            text = v.toStringList().join(QLatin1Char(','));
            break;
        case Option::PreferredFileFormat:
        case Option::PreferredLanguageCode:
            text = v.toString();
            break;
        default: // the title is never kept, and combinations are no option
            break;
        }
    }
    m_settings->setValue(settingName(o), text);
}

QVariant DefaultDownloadOptionsManager::value(AbstractDownloadOption::Option o) const
{
    const QString text = m_settings->value(settingName(o));
    if (text.isEmpty())
        return {};
    switch (o) {
    case Option::AddDateToFileName:
    case Option::DownloadSubtitles:
        return text.toLongLong() != 0;
    case Option::PreferredFileType:
    case Option::PreferredVideoHeight:
        return text.toInt();
    case Option::PreferredSubtitlesLanguagesCodes:
        return text.split(QLatin1Char(','));
    case Option::PreferredFileFormat:
    case Option::PreferredLanguageCode:
        return text;
    default:
        return {};
    }
}
