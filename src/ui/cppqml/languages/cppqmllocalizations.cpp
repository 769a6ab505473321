/*
 * Tells QML about the interface language and formats dates and times for it. Choosing a language
 * only writes the setting; the layout direction and the QML signals follow when the localization
 * manager reports loaded translations. Words such as "Today" come from the translator, while the
 * date and time formats come from m_systemLocale, so the two may differ in language. The current
 * day comes from m_clock, which can be replaced like the locale.
 */
#include "cppqmllocalizations.h"

#include "applocalizationmanager.h"
#include "appsettings.h"
#include "app/qt/qtappabstractsettingsmanager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTime>

CppQmlLocalizations::CppQmlLocalizations(AppLocalizationManager* localizationManager,
                                         QtAppAbstractSettingsManager* appSettings,
                                         QtAppAbstractSettingsManager* frontendSettings, QObject* parent)
    : QObject(parent),
      m_localizationManager(localizationManager),
      m_appSettings(appSettings),
      m_frontendSettings(frontendSettings),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    // This direction is the reference for the restart flag: onTranslationsLoaded() compares with
    // it and leaves it unchanged.
    const Qt::LayoutDirection direction = AppLocalizationManager::layoutDirection();
    if (direction != m_layoutDirection) {
        m_layoutDirection = direction;
        emit layoutDirectionChanged();
    }
    applyApplicationDirection(direction);
    if (m_localizationManager)
        connect(m_localizationManager, &AppLocalizationManager::translationsLoaded, this,
                &CppQmlLocalizations::onTranslationsLoaded);
}

QStringList CppQmlLocalizations::installedTranslations() const
{
    return m_localizationManager ? m_localizationManager->availableTranslations() : QStringList();
}

QString CppQmlLocalizations::currentTranslation() const
{
    return m_localizationManager ? m_localizationManager->locale().name() : QString();
}

void CppQmlLocalizations::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void CppQmlLocalizations::setSystemLocale(const QLocale& locale)
{
    m_systemLocale = locale;
}

void CppQmlLocalizations::applyApplicationDirection(Qt::LayoutDirection direction)
{
    // The cast fails when there is no application object or it has no GUI, and then no direction
    // is set.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::layoutDirection() != direction)
        QGuiApplication::setLayoutDirection(direction);
}

void CppQmlLocalizations::load(const QString& locName)
{
    const QString name = AppSettings::settingName(AppSettings::LocaleName);
    if (m_appSettings)
        m_appSettings->setValue(name, locName);
    // When both pointers name the same manager, the value is written once.
    if (m_frontendSettings && m_frontendSettings != m_appSettings)
        m_frontendSettings->setValue(name, locName);
}

void CppQmlLocalizations::onTranslationsLoaded()
{
    const Qt::LayoutDirection direction = AppLocalizationManager::layoutDirection();
    // The window mirrors only after a restart; the application switches now.
    const bool needRestart = direction != m_layoutDirection;
    // The flag can also go back to false: starting left-to-right, loading Arabic sets it and
    // loading German afterwards clears it.
    if (needRestart != m_needRestart) {
        m_needRestart = needRestart;
        emit needRestartChanged();
    }
    applyApplicationDirection(direction);
    // Emitted after each load, also when the direction stays the same.
    emit currentTranslationChanged();
}

QString CppQmlLocalizations::translationLanguageString(const QString& locName) const
{
    // The name comes in English, whatever the interface language: "de_AT" gives "German".
    return QLocale::languageToString(QLocale(locName).language());
}

QString CppQmlLocalizations::translationCountryString(const QString& locName) const
{
    return QLocale::territoryToString(QLocale(locName).territory());
}

// Hides QObject::tr() within this class. It searches the "QObject" context and returns the text
// unchanged if nothing is found there; the date methods name their own context instead.
QString CppQmlLocalizations::tr(const QString& str) const
{
    const QByteArray text = str.toLatin1();
    return QCoreApplication::translate("QObject", text.constData());
}

static QLocale::FormatType formatType(bool longFormat)
{
    return longFormat ? QLocale::LongFormat : QLocale::ShortFormat;
}

// An invalid date gives an empty string, here and in the other methods that take a QDateTime.
QString CppQmlLocalizations::dateTimeToString(const QDateTime& dt, bool longFormat) const
{
    return dt.isValid() ? m_systemLocale.toString(dt, formatType(longFormat)) : QString();
}

QString CppQmlLocalizations::dateToString(const QDateTime& dt, bool longFormat) const
{
    return dt.isValid() ? m_systemLocale.toString(dt.date(), formatType(longFormat)) : QString();
}

QString CppQmlLocalizations::timeToString(const QDateTime& dt, bool longFormat) const
{
    return dt.isValid() ? m_systemLocale.toString(dt.time(), formatType(longFormat)) : QString();
}

QString CppQmlLocalizations::dateOrTimeToString(const QDateTime& dt, bool longFormat) const
{
    if (!dt.isValid())
        return {};
    // Shows the time alone for the clock's current day and the date alone for other days, past or
    // future.
    return dt.date() == m_clock().date() ? timeToString(dt, longFormat) : dateToString(dt, longFormat);
}

QString CppQmlLocalizations::compactDate(const QDate& date, bool withYear) const
{
    // Only the order of day and month is taken from the locale's short format. "M/d/yy" meets the
    // M first and gives "MMM d"; "dd.MM.yy" meets the d first and gives "d MMM". The year goes
    // last in both cases.
    const QString shortFormat = m_systemLocale.dateFormat(QLocale::ShortFormat);
    bool monthFirst = false;
    for (const QChar c : shortFormat) {
        if (c == QLatin1Char('d'))
            break;
        if (c == QLatin1Char('M')) {
            monthFirst = true;
            break;
        }
    }
    QString pattern = monthFirst ? QStringLiteral("MMM d") : QStringLiteral("d MMM");
    if (withYear)
        pattern += QStringLiteral(" yyyy");
    QString text = m_systemLocale.toString(date, pattern);
    // Some locales abbreviate month names with a dot.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // Removes the first dot only, so "5 janv. 2024" becomes "5 janv 2024".
    if (dot >= 0)
        text.remove(dot, 1);
    return text;
}

QString CppQmlLocalizations::dateToString_v2(const QDateTime& dt, bool forceIncludeYear) const
{
    if (!dt.isValid())
        return {};
    // The year is left out only when it is the clock's current year and the caller does not insist
    // on it.
    const bool withYear = forceIncludeYear || dt.date().year() != m_clock().date().year();
    return compactDate(dt.date(), withYear);
}

QString CppQmlLocalizations::dateTimeToString_v2(const QDateTime& dt, bool forceIncludeTime,
                                                 bool forceIncludeYear) const
{
    if (!dt.isValid())
        return {};
    // Read once, so that the comparisons below agree even if midnight passes meanwhile.
    const QDate today = m_clock().date();
    bool includeTime = forceIncludeTime;
    bool withYear = true;
    QString text;
    // The day words need the same year as well. On 1 January 2025 the day before is not
    // "Yesterday" but a full date with 2024, and forceIncludeYear turns the day words off
    // altogether.
    if (!forceIncludeYear && dt.date().year() == today.year()) {
        withYear = false;
        if (dt.date() == today) {
            text = QCoreApplication::translate("CppQmlLocalizations", "Today");
            includeTime = true;
        } else if (dt.date() == today.addDays(-1)) {
            text = QCoreApplication::translate("CppQmlLocalizations", "Yesterday");
            includeTime = true;
        } else {
            text = compactDate(dt.date(), false);
        }
    } else {
        text = compactDate(dt.date(), true);
    }
    if (includeTime) {
        // A comma follows the year, as in "5 Mar 2024, 14:05"; without a year a space is enough,
        // as in "Today 14:05".
        text += withYear ? QStringLiteral(", ") : QStringLiteral(" ");
        text += m_systemLocale.toString(dt.time(), QLocale::ShortFormat);
    }
    return text;
}

// Builds a long sample for each form that dateTimeToString_v2() can return and gives back the
// longer one. Length is counted in characters, not in pixels. The second argument is unused, as
// the date sample includes the year anyway.
QString CppQmlLocalizations::dateTimeToString_v2_maxString(bool forceIncludeTime, bool) const
{
    const QString today = QCoreApplication::translate("CppQmlLocalizations", "Today");
    const QString yesterday = QCoreApplication::translate("CppQmlLocalizations", "Yesterday");
    const QString dayWord = yesterday.size() > today.size() ? yesterday : today;

    QString time;
    // The hours are all tried because their length varies with the locale: "9:30 AM" has 7
    // characters, "10:30 AM" has 8.
    for (int hour = 0; hour < 24; ++hour) {
        const QString sample = m_systemLocale.toString(QTime(hour, 30, 30), QLocale::ShortFormat);
        if (sample.size() > time.size())
            time = sample;
    }
    // The day words carry a time whatever forceIncludeTime says, just as in dateTimeToString_v2().
    const QString a = dayWord + QLatin1Char(' ') + time;

    QString date;
    // Abbreviated month names differ in length, so each month is formatted; on a tie the earlier
    // one stays.
    for (int month = 1; month <= 12; ++month) {
        const QString sample = compactDate(QDate(2004, month, 1), true);
        if (sample.size() > date.size())
            date = sample;
    }
    // A date has a time only on request, so without it the day word with its time may be the
    // longer sample.
    const QString b = forceIncludeTime ? date + QStringLiteral(", ") + time : date;
    return b.size() > a.size() ? b : a;
}
