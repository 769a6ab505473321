#include "lxipcdownloadsinfosclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "mirrorrecordsreader.h"

namespace {
AbstractDownloadsInfosKeeper::InfosHash readPersistentInfos(const QVariant& list)
{
    AbstractDownloadsInfosKeeper::InfosHash infos;
    const auto records = readRecordsWithIds(list, "LxIpcDownloadsInfosClient");
    infos.reserve(records.size());
    for (const auto& [id, hash] : records)
        infos.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(persistentInfoFromVariantHash(hash)));
    return infos;
}
} // namespace

LxIpcDownloadsInfosClient::LxIpcDownloadsInfosClient(QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
    setRequiringServer(true);
}

void LxIpcDownloadsInfosClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{"name", name()}, {"reason", "allInfos"}});
    else
        setReady(false);
}

void LxIpcDownloadsInfosClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const bool isChanged = reason == QLatin1String("changed");
    if (isChanged || reason == QLatin1String("added")) {
        const auto infos = readPersistentInfos(hash.value(QStringLiteral("infos")));
        // One signal for a batch, so a list model resorts once.
        const bool batch = infos.size() > 1;
        if (batch)
            m_keeper->suspendNotifications();
        for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
            if (isChanged)
                m_keeper->update(it.key(), *it.value());
            else
                m_keeper->add(it.key(), *it.value());
        }
        if (batch)
            m_keeper->resumeNotifications();
    } else if (reason == QLatin1String("removed")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        if (!ids.isEmpty())
            m_keeper->remove(ids);
    } else if (reason == QLatin1String("allInfos") || reason == QLatin1String("reseted")) {
        m_keeper->reset(readPersistentInfos(hash.value(QStringLiteral("infos"))));
        setReady(true);
    }
}
