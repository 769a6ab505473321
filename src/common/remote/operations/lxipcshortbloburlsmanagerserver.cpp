/*
 * Answers upload requests: processLx takes the name, type and bytes from a message, has the
 * manager make a URL of them and emits the answer within the same call.
 */
#include "lxipcshortbloburlsmanagerserver.h"

#include "app/qt/qtqobjectstracker.h"
#include "shortbloburlsmanagerserver.h"

LxIpcShortBlobUrlsManagerServer::LxIpcShortBlobUrlsManagerServer(QSharedPointer<ShortBlobUrlsManager> store,
                                                                 QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(makeTrackedQObject<ShortBlobUrlsManagerServer>(std::move(store)))
{
}

LxIpcShortBlobUrlsManagerServer::~LxIpcShortBlobUrlsManagerServer() = default;

void LxIpcShortBlobUrlsManagerServer::processLx(QVariantHash hash)
{
    // A message with another reason is dropped without an answer.
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("generateUrl"))
        return;
    // A missing key reads as an empty name, type or byte array and is still passed on.
    const QString url = m_manager->makeBlobUrl(hash.value(QStringLiteral("resourceName")).toString(),
                                               hash.value(QStringLiteral("mimeType")).toString(),
                                               hash.value(QStringLiteral("bytes")).toByteArray());
    // The id goes back as the variant that arrived, unconverted, so the peer can match it whatever
    // its type.
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("generatedUrl")},
                 {QStringLiteral("id"), hash.value(QStringLiteral("id"))},
                 {QStringLiteral("url"), url}});
}
