/*
 * Publishes the keeper's previews records. A request and a keeper reset both send the full list
 * that snapshot() builds, in one message, and differ just in the reason. Changes go out as one
 * message per id, removals as one list of ids.
 */
#include "lxipcdownloadspreviewsinfosserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"

LxIpcDownloadsPreviewsInfosServer::LxIpcDownloadsPreviewsInfosServer(
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    using Keeper = AbstractDownloadsPreviewsInfosKeeper;
    // The constructor's parameter is empty after the move, so the connections go through m_keeper.
    connect(m_keeper.data(), &Keeper::changed, this, &LxIpcDownloadsPreviewsInfosServer::onChanged);
    connect(m_keeper.data(), &Keeper::reseted, this, &LxIpcDownloadsPreviewsInfosServer::onReseted);
    connect(m_keeper.data(), &Keeper::removed, this, &LxIpcDownloadsPreviewsInfosServer::onRemoved);
}

void LxIpcDownloadsPreviewsInfosServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("allInfos"))
        emit sendLx({{"name", name()}, {"reason", "allInfos"}, {"infos", snapshot()}});
}

QVariantList LxIpcDownloadsPreviewsInfosServer::snapshot() const
{
    // Held in one local, so that cbegin and cend below belong to the same container.
    const auto infos = m_keeper->infos();
    QVariantList list;
    list.reserve(infos.size());
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        QVariantHash hash = toVariantHash(it.value());
        // The map key travels inside the record as its id, which the client needs to file it
        // again.
        hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(it.key()));
        list.append(hash);
    }
    return list;
}

// Ids 3 and 8 give two messages. Each holds the record as the keeper has it at the time of
// sending.
void LxIpcDownloadsPreviewsInfosServer::onChanged(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids))
        emit sendLx({{"name", name()},
                     {"reason", "changed"},
                     {"id", QVariant::fromValue<qlonglong>(id)},
                     {"info", toVariantHash(m_keeper->info(id))}});
}

void LxIpcDownloadsPreviewsInfosServer::onReseted()
{
    emit sendLx({{"name", name()}, {"reason", "reseted"}, {"infos", snapshot()}});
}

void LxIpcDownloadsPreviewsInfosServer::onRemoved(QList<qint64> ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
