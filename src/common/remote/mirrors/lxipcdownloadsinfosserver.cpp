#include "lxipcdownloadsinfosserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"

namespace {
QVariantHash recordWithId(const AbstractDownloadPersistentInfo& info, qint64 id)
{
    QVariantHash hash = toVariantHash(info);
    hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
    return hash;
}
} // namespace

LxIpcDownloadsInfosServer::LxIpcDownloadsInfosServer(QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::reseted, this, &LxIpcDownloadsInfosServer::onInfosReseted);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::added, this, &LxIpcDownloadsInfosServer::onInfosAdded);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::changed, this, &LxIpcDownloadsInfosServer::onInfosChanged);
    connect(m_keeper.data(), &AbstractDownloadsInfosKeeper::removed, this, &LxIpcDownloadsInfosServer::onInfosRemoved);
}

void LxIpcDownloadsInfosServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("allInfos"))
        emit sendLx({{"name", name()}, {"reason", "allInfos"}, {"infos", snapshot()}});
}

QVariantList LxIpcDownloadsInfosServer::snapshot() const
{
    const auto refs = m_keeper->infosRefs();
    QVariantList list;
    list.reserve(refs.size());
    // The records are converted in place, so no writer may change one meanwhile.
    const auto lock = m_keeper->readLock();
    for (auto it = refs.cbegin(); it != refs.cend(); ++it)
        list.append(recordWithId(*it->info(), it.key()));
    return list;
}

void LxIpcDownloadsInfosServer::sendInfos(const QString& reason, const QList<qint64>& ids)
{
    QVariantList list;
    list.reserve(ids.size());
    {
        const auto lock = m_keeper->readLock();
        for (qint64 id : ids) {
            const auto ref = m_keeper->infoRefNoLock(id);
            if (!ref.isNull())
                list.append(recordWithId(*ref.info(), id));
        }
    }
    emit sendLx({{"name", name()}, {"reason", reason}, {"infos", list}});
}

void LxIpcDownloadsInfosServer::onInfosReseted()
{
    emit sendLx({{"name", name()}, {"reason", "reseted"}, {"infos", snapshot()}});
}

void LxIpcDownloadsInfosServer::onInfosAdded(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("added"), ids);
}

void LxIpcDownloadsInfosServer::onInfosChanged(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("changed"), ids);
}

void LxIpcDownloadsInfosServer::onInfosRemoved(const QList<qint64>& ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
