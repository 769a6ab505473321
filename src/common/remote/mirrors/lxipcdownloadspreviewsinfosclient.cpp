/*
 * Fills the keeper with previews records from messages. A connect requests the full list, which
 * arrives in one message, replaces the keeper's content and makes the mirror ready. Later events
 * store one record or remove several. A disconnect takes away readiness but leaves the records
 * until the next full list.
 */
#include "lxipcdownloadspreviewsinfosclient.h"

#include "idstovariantlist.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "mirrorrecordsreader.h"

namespace {
constexpr const char* s_previewsOwner = "LxIpcDownloadsPreviewsInfosClient";
}

LxIpcDownloadsPreviewsInfosClient::LxIpcDownloadsPreviewsInfosClient(
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    setReady(false);
    setRequiringServer(true);
}

void LxIpcDownloadsPreviewsInfosClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{"name", name()}, {"reason", "allInfos"}});
    else
        setReady(false);
}

void LxIpcDownloadsPreviewsInfosClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("changed")) {
        qint64 id = 0;
        // One event carries one record. If no id can be read from it, the event is skipped and the
        // keeper stays unchanged.
        if (readEventId(hash, s_previewsOwner, &id))
            m_keeper->setInfo(id, previewsInfoFromVariantHash(hash.value(QStringLiteral("info")).toHash()));
    } else if (reason == QLatin1String("removed")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        if (!ids.isEmpty())
            m_keeper->remove(ids);
    } else if (reason == QLatin1String("allInfos") || reason == QLatin1String("reseted")) {
        AbstractDownloadsPreviewsInfosKeeper::Infos infos;
        for (const auto& [id, info] : readRecordsWithIds(hash.value(QStringLiteral("infos")), s_previewsOwner))
            infos.insert(id, previewsInfoFromVariantHash(info));
        // The reset comes before readiness, so whoever waits for ready finds the new records.
        m_keeper->reset(infos);
        setReady(true);
    }
}
