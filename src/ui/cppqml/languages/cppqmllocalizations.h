/*
 * Gives QML one object for switching the interface language, translating texts and formatting
 * dates. QML calls load() to choose a translation and reads the outcome through properties whose
 * notify signals make bindings run again. The manager and both settings objects belong to others
 * and are only watched here, while the restart flag and layout direction are cached in this
 * object. The date and time texts have their own inputs, the clock and the regional locale,
 * separate from the chosen translation.
 */
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class AppLocalizationManager;
class QtAppAbstractSettingsManager;

// Languages for QML (App.loc): installed translations, switching, the
// re-evaluation trick of emptyString, translation of engine texts and the
// date and time texts, which follow the system's regional format.
class CppQmlLocalizations : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList installedTranslations READ installedTranslations CONSTANT)
    Q_PROPERTY(QString currentTranslation READ currentTranslation NOTIFY currentTranslationChanged)
    Q_PROPERTY(QString emptyString READ emptyString NOTIFY currentTranslationChanged)
    Q_PROPERTY(bool needRestart READ needRestart NOTIFY needRestartChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY layoutDirectionChanged)
public:
    // frontendSettings is the settings manager the interface edits; it may be
    // appSettings itself. Any of the three may be null.
    CppQmlLocalizations(AppLocalizationManager* localizationManager, QtAppAbstractSettingsManager* appSettings,
                        QtAppAbstractSettingsManager* frontendSettings, QObject* parent = nullptr);

    QStringList installedTranslations() const;
    QString currentTranslation() const;
    // The value stays empty; what matters is the read. A binding such as tr("Open") + emptyString
    // thereby depends on currentTranslationChanged and is evaluated again after a switch, which a
    // plain tr() call would not be.
    QString emptyString() const { return {}; }
    bool needRestart() const { return m_needRestart; }
    Qt::LayoutDirection layoutDirection() const { return m_layoutDirection; }

    // What "now" and the regional format are; tests inject both.
    void setClock(std::function<QDateTime()> clock);
    void setSystemLocale(const QLocale& locale);

    Q_INVOKABLE QString translationLanguageString(const QString& locName) const;
    Q_INVOKABLE QString translationCountryString(const QString& locName) const;
    Q_INVOKABLE QString tr(const QString& str) const;
    Q_INVOKABLE QString dateTimeToString(const QDateTime& dt, bool longFormat) const;
    Q_INVOKABLE QString dateToString(const QDateTime& dt, bool longFormat) const;
    Q_INVOKABLE QString timeToString(const QDateTime& dt, bool longFormat) const;
    Q_INVOKABLE QString dateOrTimeToString(const QDateTime& dt, bool longFormat) const;
    Q_INVOKABLE QString dateToString_v2(const QDateTime& dt, bool forceIncludeYear) const;
    Q_INVOKABLE QString dateTimeToString_v2(const QDateTime& dt, bool forceIncludeTime, bool forceIncludeYear) const;
    Q_INVOKABLE QString dateTimeToString_v2_maxString(bool forceIncludeTime, bool forceIncludeYear) const;

signals:
    void currentTranslationChanged();
    void needRestartChanged();
    void layoutDirectionChanged();

public slots:
    void load(const QString& locName);

private slots:
    void onTranslationsLoaded();

private:
    QString compactDate(const QDate& date, bool withYear) const;
    // Static, so it cannot see m_layoutDirection; the caller passes the direction in.
    static void applyApplicationDirection(Qt::LayoutDirection direction);

    // QPointer turns null when its object is destroyed, so test these three before each use, not
    // just in the constructor.
    QPointer<AppLocalizationManager> m_localizationManager;
    QPointer<QtAppAbstractSettingsManager> m_appSettings;
    QPointer<QtAppAbstractSettingsManager> m_frontendSettings;
    bool m_needRestart = false;
    // QML reads this cached value, so it has to be updated before layoutDirectionChanged is
    // emitted.
    Qt::LayoutDirection m_layoutDirection = Qt::LeftToRight;
    // Calling an empty std::function throws std::bad_function_call.
    std::function<QDateTime()> m_clock;
    // QLocale::system() rather than a default-constructed QLocale, which would follow
    // QLocale::setDefault().
    QLocale m_systemLocale = QLocale::system();
};
