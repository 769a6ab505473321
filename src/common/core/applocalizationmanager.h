#pragma once

#include <QDir>
#include <QList>
#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QStringList>

class QTranslator;

// Finds the translations beside the program ("translations/main" lists the
// languages), picks the best one for a locale, installs Qt's and the
// program's two sets ("main", "torrents") and announces the change. Lives in
// the main thread; the current locale may be read from any thread.
class AppLocalizationManager : public QObject
{
    Q_OBJECT
public:
    // The program folder is the running executable's.
    explicit AppLocalizationManager(QObject* parent = nullptr);
    AppLocalizationManager(const QDir& programDir, QObject* parent = nullptr);
    ~AppLocalizationManager() override;

    // en_US first, then by the language's English name.
    QStringList availableTranslations();
    QString translationForLocale(const QLocale& locale);
    bool hasTranslation(const QLocale& locale);
    QLocale locale() const;
    static Qt::LayoutDirection layoutDirection();

    // Where Qt's own sets are looked for, in this order.
    QStringList qtTranslationsFolders() const;

signals:
    void translationsLoaded();

public slots:
    void load(QLocale locale);
    void unload();

private:
    bool loadTranslator(const QLocale& locale, const QString& baseName, const QString& folder);

    QDir m_programDir;
    bool m_availableComputed = false;
    QStringList m_available;
    mutable QMutex m_localeMutex;
    QLocale m_locale;
    QList<QTranslator*> m_translators;
};
