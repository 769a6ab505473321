/*
 * Finds which program translations exist, matches a wanted locale to one of them and swaps the
 * translators installed in the application. load() resolves the locale through
 * translationForLocale(), drops the old set with unload(), collects the new translators in
 * m_translators, installs them, stores the result in m_locale and only then emits
 * translationsLoaded(). The folder is scanned once and the list kept. Of the shared state only
 * m_locale is guarded by a mutex.
 */
#include "applocalizationmanager.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>
#include <algorithm>

#include "qtapplogstream.h"

AppLocalizationManager::AppLocalizationManager(QObject* parent)
    : AppLocalizationManager(QDir(QCoreApplication::applicationDirPath()), parent)
{
}

AppLocalizationManager::AppLocalizationManager(const QDir& programDir, QObject* parent)
    : QObject(parent), m_programDir(programDir)
{
}

AppLocalizationManager::~AppLocalizationManager()
{
    unload();
}

QStringList AppLocalizationManager::availableTranslations()
{
    // The folder is read on the first call only, so files added later are not noticed by this
    // object.
    if (m_availableComputed)
        return m_available;
    const QDir dir(m_programDir.filePath(QStringLiteral("translations/main")));
    QStringList names;
    for (const QString& file : dir.entryList({QStringLiteral("vlt_*.qm")}, QDir::Files)) {
        // Cuts the four characters "vlt_" and the three of ".qm": "vlt_pt_BR.qm" has 12
        // characters, so 5 are taken from position 4, giving "pt_BR".
        const QString part = file.mid(4, file.size() - 7);
        // "vlt_.qm" leaves an empty part. A bare "zh" is passed over in any letter case, while
        // "zh_CN" goes on.
        if (part.isEmpty() || part.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0)
            continue;
        const QLocale locale(part);
        // A name that is no locale gives the C locale: nothing to offer.
        if (locale.language() == QLocale::C)
            continue;
        // The normalized name is kept, not the file's part: "de" is listed as "de_DE".
        names << locale.name();
    }
    // Orders by English language name, not by code: "fr" (French) comes before "de" (German).
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QLocale::languageToString(QLocale(a).language()) < QLocale::languageToString(QLocale(b).language());
    });
    // Added after the sort so that it stays first. It needs no file, so the list is never empty.
    names.prepend(QLocale(QStringLiteral("en")).name());
    m_available = names;
    m_availableComputed = true;
    return m_available;
}

QString AppLocalizationManager::translationForLocale(const QLocale& locale)
{
    const QStringList available = availableTranslations();
    const QString name = locale.name();
    // A full match is sought through the whole list before language alone counts; otherwise pt_PT
    // could get a pt_BR entry that stands earlier.
    for (const QString& entry : available) {
        if (entry == name || QLocale(entry) == locale)
            return entry;
    }
    // The first entry of the same language will do: de_AT gets de_DE.
    for (const QString& entry : available) {
        if (QLocale(entry).language() == locale.language())
            return entry;
    }
    return QString();
}

bool AppLocalizationManager::hasTranslation(const QLocale& locale)
{
    return !translationForLocale(locale).isEmpty();
}

QLocale AppLocalizationManager::locale() const
{
    QMutexLocker locker(&m_localeMutex);
    return m_locale;
}

Qt::LayoutDirection AppLocalizationManager::layoutDirection()
{
    // The answer comes from the installed translators, so it changes with load(). Without a
    // translation the long source text comes back, which is not "RTL" and so means left to right.
    const QString direction = QCoreApplication::translate(
            "QGuiApplication", "QT_LAYOUT_DIRECTION",
            "Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in right-to-left "
            "languages (such as Hebrew and Arabic) to get proper UI layout.");
    return direction == QLatin1String("RTL") ? Qt::RightToLeft : Qt::LeftToRight;
}

QStringList AppLocalizationManager::qtTranslationsFolders() const
{
    return {m_programDir.filePath(QStringLiteral("translations")), QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool AppLocalizationManager::loadTranslator(const QLocale& locale, const QString& baseName, const QString& folder)
{
    auto translator = new QTranslator(this);
    // QTranslator also tries shorter names, so de_DE can be served by "vlt_de.qm".
    if (translator->load(locale, baseName, QStringLiteral("_"), folder)) {
        m_translators.append(translator);
        return true;
    }
    delete translator;
    return false;
}

void AppLocalizationManager::load(QLocale locale)
{
    if (thread() != QThread::currentThread()) {
        // From another thread the call is only queued; the caller goes on before anything is
        // loaded.
        QMetaObject::invokeMethod(this, [this, locale] { load(locale); }, Qt::QueuedConnection);
        return;
    }
    const QString requested = locale.name();
    OMX_LOG_DEFAULT << "[AppLocalizationManager]: loading locale: " << requested << "...";
    QLocale target(requested);
    // With no match the target stays the requested locale, for which Qt's own files may still be
    // found.
    const QString found = translationForLocale(target);
    if (!found.isEmpty()) {
        target = QLocale(found);
        if (found != requested)
            OMX_LOG_DEFAULT << "[AppLocalizationManager]: found translation name: " << found;
    }
    // Must come before the new translators are appended, since m_translators is to hold the
    // current set only.
    unload();
    // English installs nothing: the source texts show once the old set is gone.
    if (target.language() != QLocale::English) {
        for (const QString& baseName : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
            for (const QString& folder : qtTranslationsFolders()) {
                if (loadTranslator(target, baseName, folder)) {
                    OMX_LOG_DEFAULT << "[AppLocalizationManager]: loaded " << baseName << " translation file";
                    // The first folder that has the file wins, separately for "qt" and "qtbase".
                    break;
                }
            }
        }
        for (const QString& set : {QStringLiteral("main"), QStringLiteral("torrents")}) {
            const QString folder = m_programDir.filePath(QStringLiteral("translations/") + set);
            if (loadTranslator(target, QStringLiteral("vlt"), folder))
                OMX_LOG_DEFAULT << "[AppLocalizationManager]: loaded app (" << set << ") translation file";
        }
        // Qt asks the translator installed last first, so the program's texts take precedence over
        // Qt's.
        for (QTranslator* translator : std::as_const(m_translators))
            QCoreApplication::installTranslator(translator);
    }
    {
        // The lock ends before the signal, because a directly connected slot may call locale() and
        // this mutex is not recursive.
        QMutexLocker locker(&m_localeMutex);
        m_locale = target;
    }
    emit translationsLoaded();
}

void AppLocalizationManager::unload()
{
    for (QTranslator* translator : std::as_const(m_translators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    // Without this a second unload(), such as the destructor's after an explicit one, would delete
    // the same pointers again.
    m_translators.clear();
}
