#include "lxipcdownloadsruntimeinfosclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "mirrorrecordsreader.h"

namespace {
AbstractDownloadsRunTimeInfosKeeper::InfosList readRunTimeInfos(const QVariant& list)
{
    AbstractDownloadsRunTimeInfosKeeper::InfosList infos;
    const auto records = readRecordsWithIds(list, "LxIpcDownloadsRunTimeInfosClient");
    infos.reserve(records.size());
    for (const auto& [id, hash] : records)
        infos.append({id, runTimeInfoFromVariantHash(hash)});
    return infos;
}
} // namespace

LxIpcDownloadsRunTimeInfosClient::LxIpcDownloadsRunTimeInfosClient(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
}

void LxIpcDownloadsRunTimeInfosClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{"name", name()}, {"reason", "allInfos"}});
    else
        setReady(false);
}

void LxIpcDownloadsRunTimeInfosClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("changed")) {
        const auto infos = readRunTimeInfos(hash.value(QStringLiteral("infos")));
        if (!infos.isEmpty())
            m_keeper->updateInfos(infos);
    } else if (reason == QLatin1String("added")) {
        const auto infos = readRunTimeInfos(hash.value(QStringLiteral("infos")));
        const bool batch = infos.size() > 1;
        if (batch)
            m_keeper->suspendNotifications();
        for (const auto& [id, info] : infos)
            m_keeper->add(id, info);
        if (batch)
            m_keeper->resumeNotifications();
    } else if (reason == QLatin1String("removed")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        if (!ids.isEmpty())
            m_keeper->forceRemove(ids);
    } else if (reason == QLatin1String("allInfos") || reason == QLatin1String("reseted")) {
        m_keeper->reset(readRunTimeInfos(hash.value(QStringLiteral("infos"))));
        setReady(true);
    }
}
