#include "lxipcdownloadsruntimeinfosserver.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"

namespace {
QVariantHash recordWithId(const AbstractDownloadRunTimeInfo& info, qint64 id)
{
    QVariantHash hash = toVariantHash(info);
    hash.insert(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id));
    return hash;
}
} // namespace

LxIpcDownloadsRunTimeInfosServer::LxIpcDownloadsRunTimeInfosServer(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    using Keeper = AbstractDownloadsRunTimeInfosKeeper;
    connect(m_keeper.data(), &Keeper::reseted, this, &LxIpcDownloadsRunTimeInfosServer::onInfosReseted);
    connect(m_keeper.data(), &Keeper::added, this, &LxIpcDownloadsRunTimeInfosServer::onInfosAdded);
    connect(m_keeper.data(), &Keeper::changed, this, &LxIpcDownloadsRunTimeInfosServer::onInfosChanged);
    connect(m_keeper.data(), &Keeper::removed, this, &LxIpcDownloadsRunTimeInfosServer::onInfosRemoved);
}

void LxIpcDownloadsRunTimeInfosServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("allInfos"))
        emit sendLx({{"name", name()}, {"reason", "allInfos"}, {"infos", snapshot()}});
}

QVariantList LxIpcDownloadsRunTimeInfosServer::snapshot() const
{
    const auto infos = m_keeper->infos();
    QVariantList list;
    list.reserve(infos.size());
    for (auto it = infos.cbegin(); it != infos.cend(); ++it)
        list.append(recordWithId(it.value(), it.key()));
    return list;
}

void LxIpcDownloadsRunTimeInfosServer::sendInfos(const QString& reason, const QList<qint64>& ids)
{
    QVariantList list;
    list.reserve(ids.size());
    for (qint64 id : ids) {
        if (m_keeper->contains(id))
            list.append(recordWithId(m_keeper->info(id), id));
    }
    emit sendLx({{"name", name()}, {"reason", reason}, {"infos", list}});
}

void LxIpcDownloadsRunTimeInfosServer::onInfosReseted()
{
    emit sendLx({{"name", name()}, {"reason", "reseted"}, {"infos", snapshot()}});
}

void LxIpcDownloadsRunTimeInfosServer::onInfosAdded(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("added"), ids);
}

void LxIpcDownloadsRunTimeInfosServer::onInfosChanged(const QList<qint64>& ids)
{
    sendInfos(QStringLiteral("changed"), ids);
}

void LxIpcDownloadsRunTimeInfosServer::onInfosRemoved(const QList<qint64>& ids)
{
    emit sendLx({{"name", name()}, {"reason", "removed"}, {"ids", idsToVariantList(ids)}});
}
