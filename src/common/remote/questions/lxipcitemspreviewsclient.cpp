/*
 * Feeds a provider of previews from the peer's messages and sends the provider's wishes back. A
 * connect asks for all ids; their arrival makes the part ready, and single events then report
 * changes. Images are not part of those events: the provider emits needPreview, and the answer
 * returns through gotPreview.
 */
#include "lxipcitemspreviewsclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "idstovariantlist.h"
#include "lxipcitemspreviewspartname.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "remoteitemspreviewsprovider.h"


LxIpcItemsPreviewsClient::LxIpcItemsPreviewsClient(QObject* parent)
    : QtAbstractLxIpcPart(parent),
      m_provider(QtThreadAwareDeleter::share(trackQObject(new RemoteItemsPreviewsProvider)))
{
    connect(m_provider.data(), &RemoteItemsPreviewsProvider::needPreview, this,
            &LxIpcItemsPreviewsClient::onNeedPreview);
    // Only the "allIds" answer lifts this, so the provider's ids are not taken for the engine's
    // before then.
    setReady(false);
    setRequiringServer(true);
}

void LxIpcItemsPreviewsClient::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // Read once for all branches; "allIds" has no single id, so there it is 0 and unused.
    const qint64 id = hash.value(QStringLiteral("id")).toLongLong();
    if (reason == QLatin1String("added")) {
        m_provider->previewAdded(id);
    } else if (reason == QLatin1String("changed")) {
        m_provider->previewChanged(id);
    } else if (reason == QLatin1String("removed")) {
        m_provider->previewRemoved(id);
    } else if (reason == QLatin1String("preview")) {
        m_provider->gotPreview(id, itemPreviewFromVariantHash(hash.value(QStringLiteral("preview")).toHash()));
    } else if (reason == QLatin1String("allIds")) {
        const auto ids = idsFromVariant(hash.value(QStringLiteral("ids")));
        // The ids go into the provider before the part turns ready, so a listener to readiness
        // finds them in place. The set drops duplicates.
        m_provider->setIds(QSet<qint64>(ids.cbegin(), ids.cend()));
        setReady(true);
    }
}

void LxIpcItemsPreviewsClient::onConnectChanged(bool connected)
{
    // The base class learns of the new state first, before the query is sent. Asking again on each
    // connect also covers events that could not arrive in between.
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        emit sendLx({{QStringLiteral("name"), LxIpcItemsPreviewsPartName}, {QStringLiteral("reason"), QStringLiteral("allIds")}});
    else
        setReady(false);
}

void LxIpcItemsPreviewsClient::onNeedPreview(qint64 id)
{
    emit sendLx({{QStringLiteral("name"), LxIpcItemsPreviewsPartName},
                 {QStringLiteral("reason"), QStringLiteral("preview")},
                 {QStringLiteral("id"), qlonglong(id)}});
}
