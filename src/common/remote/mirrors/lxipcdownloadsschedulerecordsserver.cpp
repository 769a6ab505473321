/*
 * Publishes the keeper's schedule records. Requests and keeper resets send the full list from
 * snapshot() in one message, while an added, changed or removed record goes out as an event of its
 * own. Added and changed events share sendRecord, which reads the record from the keeper when it
 * sends.
 */
#include "lxipcdownloadsschedulerecordsserver.h"

#include "inet/qt/download/downloadrecordskeyvalue.h"

LxIpcDownloadsScheduleRecordsServer::LxIpcDownloadsScheduleRecordsServer(
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    using Keeper = AbstractDownloadsScheduleRecordsKeeper;
    // Connected through m_keeper, as the parameter was moved from above.
    connect(m_keeper.data(), &Keeper::reseted, this, &LxIpcDownloadsScheduleRecordsServer::onReseted);
    connect(m_keeper.data(), &Keeper::added, this, &LxIpcDownloadsScheduleRecordsServer::onAdded);
    connect(m_keeper.data(), &Keeper::changed, this, &LxIpcDownloadsScheduleRecordsServer::onChanged);
    connect(m_keeper.data(), &Keeper::removed, this, &LxIpcDownloadsScheduleRecordsServer::onRemoved);
}

// The request reason here is allRecords, and messages with another reason get no answer.
void LxIpcDownloadsScheduleRecordsServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("allRecords"))
        emit sendLx({{"name", name()}, {"reason", "allRecords"}, {"records", snapshot()}});
}

QVariantList LxIpcDownloadsScheduleRecordsServer::snapshot() const
{
    // One local holds the records, so both loop iterators come from the same container.
    const auto records = m_keeper->records();
    QVariantList list;
    list.reserve(records.size());
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        QVariantHash hash = toVariantHash(it.value());
        // The key is added to the record's fields, as the client reads each record's id from the
        // record itself.
        hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(it.key()));
        list.append(hash);
    }
    return list;
}

// Sends the record as it stands now: if it changed twice before this call, the message shows the
// later form.
void LxIpcDownloadsScheduleRecordsServer::sendRecord(const QString& reason, qint64 id)
{
    emit sendLx({{"name", name()},
                 {"reason", reason},
                 {"id", QVariant::fromValue<qlonglong>(id)},
                 {"record", toVariantHash(m_keeper->record(id))}});
}

void LxIpcDownloadsScheduleRecordsServer::onReseted()
{
    emit sendLx({{"name", name()}, {"reason", "reseted"}, {"records", snapshot()}});
}

void LxIpcDownloadsScheduleRecordsServer::onAdded(qlonglong id)
{
    sendRecord(QStringLiteral("added"), id);
}

void LxIpcDownloadsScheduleRecordsServer::onChanged(qlonglong id)
{
    sendRecord(QStringLiteral("changed"), id);
}

// Carries just the id, because the record is no longer needed to remove it on the other side.
void LxIpcDownloadsScheduleRecordsServer::onRemoved(qlonglong id)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"id", QVariant::fromValue<qlonglong>(id)}});
}
