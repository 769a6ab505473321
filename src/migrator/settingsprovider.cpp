/*
 * Loads the key and value rows into a hash by setting. The constructor makes the table first, so
 * load() finds one to select from.
 */
#include "settingsprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"

namespace {
const QString SettingsTable = QStringLiteral("settings");
}

SettingsProvider::SettingsProvider(DBProvider* provider) : m_provider(provider)
{
    m_provider->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value TEXT)")
                                .arg(SettingsTable))
        .exec();
}

QHash<Settings::Setting, QVariant> SettingsProvider::load()
{
    QHash<Settings::Setting, QVariant> values;
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(SettingsTable));
    // A failed select gives an empty hash, the same as a table without rows.
    if (!query.exec())
        return values;
    const QSqlRecord record = query.record();
    // Columns are found by name, so their order and extra columns do not matter; a missing one
    // gives -1.
    const int keyColumn = record.indexOf(QStringLiteral("key"));
    const int valueColumn = record.indexOf(QStringLiteral("value"));
    while (query.next()) {
        const QString key = keyColumn < 0 ? QString() : query.value(keyColumn).toString();
        const QVariant value = valueColumn < 0 ? QVariant() : query.value(valueColumn);
        values.insert(Settings::fromName(key.toUtf8()), value);
    }
    return values;
}
