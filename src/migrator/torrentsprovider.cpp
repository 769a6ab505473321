/*
 * Reads the "Torrents" table into records keyed by hash. The constructor completes the table from
 * the column list first, and load then selects all rows and fetches values by column name.
 */
#include "torrentsprovider.h"

#include "abstractfilenamemodifier.h"
#include "apppartialdownloadfilenamemodifier.h"

TorrentsProvider::TorrentsProvider(DBProvider* provider,
                                   const QSharedPointer<AppPartialDownloadFileNameModifier>& modifiers)
    : AppDbProvider(provider, QStringLiteral("Torrents")), m_modifiers(modifiers)
{
    // Set before the two calls below, which bring the table to this list.
    m_columns = columns();
    createTable();
    addMissingColumns();
}

QList<AppDbProviderColumn> TorrentsProvider::columns()
{
    // The true marks the key column.
    return {{QStringLiteral("Hash"), QStringLiteral("TEXT"), true},
            {QStringLiteral("Torrent"), QStringLiteral("BLOB"), false},
            {QStringLiteral("MagnetUri"), QStringLiteral("TEXT"), false},
            {QStringLiteral("HasMissingFiles"), QStringLiteral("TEXT"), false},
            {QStringLiteral("SavePath"), QStringLiteral("TEXT"), false},
            {QStringLiteral("Seed"), QStringLiteral("BOOLEAN"), false},
            {QStringLiteral("ResumeData"), QStringLiteral("BLOB"), false},
            {QStringLiteral("IncompFilesAddExt"), QStringLiteral("TEXT"), false}};
}

QHash<QString, TorrentRecord> TorrentsProvider::load()
{
    QHash<QString, TorrentRecord> torrents;
    AppDbSelectResult result = selectAll();
    // A failed select looks the same to the caller as an empty table.
    if (!result.ok)
        return torrents;
    while (result.query.next()) {
        TorrentRecord record;
        const QString hash = result.value(QStringLiteral("Hash")).toString();
        // The column is text: QVariant takes an empty string, "0" and "false" as false and other
        // text as true.
        record.hasMissingFiles = result.value(QStringLiteral("HasMissingFiles")).toBool();
        record.magnetUri = result.value(QStringLiteral("MagnetUri")).toString();
        record.resumeData = result.value(QStringLiteral("ResumeData")).toByteArray();
        record.savePath = result.value(QStringLiteral("SavePath")).toString();
        record.seed = result.value(QStringLiteral("Seed")).toBool();
        record.torrent = result.value(QStringLiteral("Torrent")).toByteArray();
        // Without modifiers the record keeps a null pointer.
        if (m_modifiers)
            record.partialFileNameModifier =
                m_modifiers->modifier(result.value(QStringLiteral("IncompFilesAddExt")).toString());
        // A NULL hash becomes the empty key, and a later row with the same key replaces the
        // earlier one.
        torrents.insert(hash, record);
    }
    return torrents;
}
