/*
 * Builds a table of language names and codes from Qt's locale data and serves it to QML as
 * list-model roles, as a plain list of maps, or by looking up one name. The constructor fills and
 * sorts the rows and nothing changes them later, so the model needs no insert or reset signals.
 */
#include "knownlanguagesmodel.h"

#include <QLocale>
#include <QSet>
#include <algorithm>

namespace {
// A language value the locale tables carry without a usable single name.
constexpr int kSkippedLanguageValue = 220;
}

KnownLanguagesModel::KnownLanguagesModel(QObject* parent) : QAbstractListModel(parent)
{
    // matchingLocales() yields a language once per territory and script; this set keeps it to one
    // row.
    QSet<QLocale::Language> taken;
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        const QLocale::Language language = locale.language();
        if (language == QLocale::C || language == QLocale::Chinese || int(language) == kSkippedLanguageValue)
            continue;
        const QString code = locale.bcp47Name();
        // bcp47Name() leaves out the default script and territory, so US English is "en" but
        // British English is "en-GB". Only the short form passes. The language is marked as taken
        // after this test, so meeting "en-GB" first does not block "en".
        if (code.contains(QLatin1Char('-')) || taken.contains(language))
            continue;
        taken.insert(language);
        m_rows.append({QLocale::languageToString(language), code});
    }
    // Chinese is offered by script, not as one language.
    m_rows.append({QStringLiteral("Chinese (Traditional)"), QStringLiteral("zh-Hant")});
    m_rows.append({QStringLiteral("Chinese (Simplified)"), QStringLiteral("zh-Hans")});
    // Compares plain QString order, not the user's collation. It also moves the two Chinese rows
    // from the end to their place, Simplified before Traditional.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int KnownLanguagesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KnownLanguagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const auto& row = m_rows.at(index.row());
    if (role == LanguageNameRole)
        return row.first;
    if (role == LanguageCodeRole)
        return row.second;
    return {};
}

QHash<int, QByteArray> KnownLanguagesModel::roleNames() const
{
    return {{LanguageNameRole, "languageName"}, {LanguageCodeRole, "languageCode"}};
}

QString KnownLanguagesModel::languageDisplayName(const QString& language) const
{
    for (const auto& row : m_rows) {
        if (row.second.compare(language, Qt::CaseInsensitive) == 0)
            return row.first;
    }
    // Codes without a row still get a name: "en-GB" parses as English. Text that QLocale does not
    // recognise becomes the C locale and is returned unchanged.
    const QLocale locale(language);
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return language;
    return QLocale::languageToString(locale.language());
}

QVariantList KnownLanguagesModel::toQmlModel() const
{
    QVariantList result;
    result.reserve(m_rows.size());
    for (const auto& row : m_rows)
        result.append(QVariantMap{{QStringLiteral("languageName"), row.first},
                                  {QStringLiteral("languageCode"), row.second}});
    return result;
}
