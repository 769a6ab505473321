/*
 * Publishes a keeper's previews to the peer in two ways: it answers queries for all ids or for one
 * preview, and it forwards the keeper's three signals as events. An event names only the id, so
 * the image data travels only when the peer asks for it.
 */
#include "lxipcitemspreviewsserver.h"

#include "idstovariantlist.h"
#include "lxipcitemspreviewspartname.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "qt/preview/abstractitemspreviewskeeper.h"


LxIpcItemsPreviewsServer::LxIpcItemsPreviewsServer(QSharedPointer<AbstractItemsPreviewsKeeper> keeper,
                                                   QObject* parent)
    : QtAbstractLxIpcPart(parent), m_keeper(std::move(keeper))
{
    connect(m_keeper.data(), &AbstractItemsPreviewsKeeper::added, this, &LxIpcItemsPreviewsServer::onAdded);
    connect(m_keeper.data(), &AbstractItemsPreviewsKeeper::changed, this, &LxIpcItemsPreviewsServer::onChanged);
    connect(m_keeper.data(), &AbstractItemsPreviewsKeeper::removed, this, &LxIpcItemsPreviewsServer::onRemoved);
}

void LxIpcItemsPreviewsServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("allIds")) {
        // The answer repeats the reason of the query, which is how the peer's processLx finds the
        // branch for it.
        emit sendLx({{QStringLiteral("name"), LxIpcItemsPreviewsPartName},
                     {QStringLiteral("reason"), reason},
                     {QStringLiteral("ids"), idsToVariantList(m_keeper->ids())}});
    } else if (reason == QLatin1String("preview")) {
        // A missing "id" reads as 0 and is still answered, with whatever the keeper returns for 0.
        const qint64 id = hash.value(QStringLiteral("id")).toLongLong();
        // Answered also without a preview: the asker waits for exactly one answer.
        emit sendLx({{QStringLiteral("name"), LxIpcItemsPreviewsPartName},
                     {QStringLiteral("reason"), reason},
                     {QStringLiteral("id"), qlonglong(id)},
                     {QStringLiteral("preview"), toVariantHash(m_keeper->preview(id))}});
    }
}

// Forwards the id alone. The reason text here and in the next two slots must equal the one the
// peer compares against, as an unknown reason is ignored there.
void LxIpcItemsPreviewsServer::onAdded(qint64 id)
{
    sendEvent(QStringLiteral("added"), id);
}

void LxIpcItemsPreviewsServer::onChanged(qint64 id)
{
    sendEvent(QStringLiteral("changed"), id);
}

void LxIpcItemsPreviewsServer::onRemoved(qint64 id)
{
    sendEvent(QStringLiteral("removed"), id);
}

// The common form of the three events: name, reason and id. It sends at once and keeps nothing for
// later.
void LxIpcItemsPreviewsServer::sendEvent(const QString& reason, qint64 id)
{
    emit sendLx({{QStringLiteral("name"), LxIpcItemsPreviewsPartName},
                 {QStringLiteral("reason"), reason},
                 {QStringLiteral("id"), qlonglong(id)}});
}
