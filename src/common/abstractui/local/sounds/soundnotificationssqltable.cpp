/*
 * Stores the sound of a notification event as a row with the event's enum name and a url text.
 * Reading turns names back into enum values and portable paths into local ones; writing does the
 * reverse, so the two must stay mirror images. Because names are stored, renaming an enum entry
 * orphans its rows.
 */
#include "sounds/soundnotificationssqltable.h"

#include "qt/misc/portablepathsmapper.h"

#include <QMetaEnum>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kEvent = QStringLiteral("event");
const QString kSoundSource = QStringLiteral("soundSource");
const QString kSoundFile = QStringLiteral("soundFile");

// Relies on Event being registered with Qt's meta-object system.
QMetaEnum eventsEnum()
{
    return QMetaEnum::fromType<AppNotificationEvent::Event>();
}

} // namespace

SoundNotificationsSqlTable::SoundNotificationsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QSharedPointer<PortablePathsMapper> pathsMapper)
    : SqlEasyTableManager<SoundNotificationsSqlTable>(std::move(database)), m_pathsMapper(std::move(pathsMapper))
{
}

QString SoundNotificationsSqlTable::sqlTableName()
{
    return QStringLiteral("soundNotifications");
}

SqlTableManager::Columns SoundNotificationsSqlTable::sqlTableColumns()
{
    return {{kEvent, QStringLiteral("TEXT"), true}, {kSoundSource, QStringLiteral("TEXT"), false}};
}

QHash<AppNotificationEvent::Event, QUrl> SoundNotificationsSqlTable::readAll()
{
    QHash<AppNotificationEvent::Event, QUrl> sources;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return sources;
    }
    const int eventColumn = result.record.indexOf(kEvent);
    const int sourceColumn = result.record.indexOf(kSoundSource);
    // The current columns do not include this one; a table without it gives -1, which turns off
    // the fallback below.
    const int fileColumn = result.record.indexOf(kSoundFile);
    while (result.query.next()) {
        const QByteArray name = result.query.value(eventColumn).toString().toLatin1();
        // keyToValue gives -1 for a name the enum lacks.
        const int value = eventsEnum().keyToValue(name.constData());
        if (value <= AppNotificationEvent::Unknown)
            continue;
        const QString text = result.query.value(sourceColumn).toString();
        QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && !url.isValid())
            continue; // damaged: no sound rather than a guess
        // The old path counts when the url is empty; a url that is present wins.
        if (url.isEmpty() && fileColumn >= 0) {
            const QString file = result.query.value(fileColumn).toString();
            if (!file.isEmpty())
                url = QUrl::fromLocalFile(file);
        }
        // Paths from either column are mapped. The url is rebuilt when the mapper changes the
        // path, and otherwise stays exactly as read.
        if (m_pathsMapper && url.isLocalFile()) {
            const QString path = url.toLocalFile();
            const QString mapped = m_pathsMapper->mapFromPortable(path);
            if (mapped != path)
                url = QUrl::fromLocalFile(mapped);
        }
        sources.insert(AppNotificationEvent::Event(value), url);
    }
    return sources;
}

bool SoundNotificationsSqlTable::writeSource(AppNotificationEvent::Event e, const QUrl& url)
{
    // valueToKey returns null for a value outside the enum, and such an event has no name to
    // store.
    const char* name = eventsEnum().valueToKey(e);
    if (!name || e == AppNotificationEvent::Unknown)
        return false;
    QString text;
    if (m_pathsMapper && url.isLocalFile()) {
        const QString path = url.toLocalFile();
        const QString mapped = m_pathsMapper->mapToPortable(path);
        if (mapped != path)
            text = QUrl::fromLocalFile(mapped).toString(QUrl::FullyEncoded);
    }
    // Fully encoded, since readAll parses strictly: a space is stored as %20, and a raw one would
    // make the row count as damaged.
    if (text.isEmpty())
        text = url.toString(QUrl::FullyEncoded);
    if (text.isNull())
        text = QString(""); // an empty text, not NULL: "no sound" is a choice too
    return replaceRecord({{kEvent, QString::fromLatin1(name)}, {kSoundSource, text}});
}
