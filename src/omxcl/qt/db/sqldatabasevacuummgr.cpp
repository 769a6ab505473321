#include "qt/db/sqldatabasevacuummgr.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/qtappmiscdatakeeper.h"

namespace {
const QString LastTimeName = QStringLiteral("dbVacuumLastTime");
constexpr qint64 WeekSecs = 604800;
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
    if (last.isValid() && last.secsTo(now) <= WeekSecs)
        return;
    QSqlError error;
    {
        SqlDatabaseWriteLocker locker(m_database.data());
        QSqlQuery query = m_database->database().exec(QStringLiteral("VACUUM;"));
        error = query.lastError();
    }
    if (error.type() == QSqlError::NoError)
        m_miscData->write(LastTimeName, now);
}
