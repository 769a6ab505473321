/*
 * Joins the uploading client to the message channel: what the client emits as sendLx leaves
 * through the part's own sendLx, and incoming messages and connection changes are handed down to
 * the client.
 */
#include "lxipcshortbloburlsmanagerclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "shortbloburlsmanagerclient.h"

LxIpcShortBlobUrlsManagerClient::LxIpcShortBlobUrlsManagerClient(QObject* parent)
    : QtAbstractLxIpcPart(parent), m_client(makeTrackedQObject<ShortBlobUrlsManagerClient>())
{
    connect(m_client.data(), &ShortBlobUrlsManagerClient::sendLx, this, &QtAbstractLxIpcPart::sendLx);
}

LxIpcShortBlobUrlsManagerClient::~LxIpcShortBlobUrlsManagerClient() = default;

// Shares ownership, so the returned manager can outlive this part.
QSharedPointer<AbstractShortBlobUrlsManager> LxIpcShortBlobUrlsManagerClient::manager() const
{
    return m_client;
}

void LxIpcShortBlobUrlsManagerClient::processLx(QVariantHash hash)
{
    m_client->processLx(hash);
}

void LxIpcShortBlobUrlsManagerClient::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    m_client->onConnectChanged(connected);
}
