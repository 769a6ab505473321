/*
 * Runs VACUUM on the database when the stored time of the last look is over a week old and enough
 * pages are free. The first look happens inside the constructor, on the caller's thread, and later
 * ones come from the timer. The stored time moves on after any look without an error, even one
 * that found too little to compact.
 */
#include "qt/db/sqldatabasevacuummgr.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qtapplogstream.h"

namespace {
const QString LastTimeName = QStringLiteral("dbVacuumLastTime");
constexpr qint64 WeekSecs = 604800;
// VACUUM rewrites the whole file with the write lock held (seconds at
// 100,000 downloads, before the window shows): only worth it once this
// share of the pages is free.
constexpr qint64 FreePagesDivisor = 8;

qint64 pragmaValue(QSqlDatabase db, const QString& name)
{
    QSqlQuery query = db.exec(QStringLiteral("PRAGMA %1;").arg(name));
    // -1 tells a failed read from a count of 0. The query ends with this function, which matters
    // because VACUUM fails while another statement is active on the connection.
    return query.next() ? query.value(0).toLongLong() : -1;
}
} // namespace

SqlDatabaseVacuumMgr::SqlDatabaseVacuumMgr(QSharedPointer<AbstractSqlDatabaseManager> database,
                                           QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent)
    : QObject(parent), m_database(std::move(database)), m_miscData(std::move(miscData)), m_timer(this)
{
    vacuumIfRequired();
    connect(&m_timer, &QTimer::timeout, this, &SqlDatabaseVacuumMgr::vacuumIfRequired);
    m_timer.start(3600000);
}

void SqlDatabaseVacuumMgr::vacuumIfRequired()
{
    const QDateTime last = m_miscData->read(LastTimeName).toDateTime();
    const QDateTime now = QDateTime::currentDateTime();
    // A missing or unreadable time counts as due.
    if (last.isValid() && last.secsTo(now) <= WeekSecs)
        return;
    QSqlError error;
    {
        SqlDatabaseWriteLocker locker(m_database.data());
        const QSqlDatabase db = m_database->database();
        const qint64 pages = pragmaValue(db, QStringLiteral("page_count"));
        const qint64 freePages = pragmaValue(db, QStringLiteral("freelist_count"));
        // With 80 pages, 10 free ones are enough (10 * 8 >= 80) and 9 are not (72). A count that
        // could not be read leads to VACUUM as well.
        if (pages < 0 || freePages < 0 || (freePages > 0 && freePages * FreePagesDivisor >= pages)) {
            QSqlQuery query = db.exec(QStringLiteral("VACUUM;"));
            error = query.lastError();
            OMX_LOG_DEFAULT << "[SqlDatabaseVacuumMgr]: compacted " << pages << " pages, " << freePages
                            << " of them free";
        }
    }
    // After a failed VACUUM the old time stays, so the next hourly look tries again.
    if (error.type() == QSqlError::NoError)
        m_miscData->write(LastTimeName, now);
}
