/*
 * Carries uploads over a connection that may be down and turns the answers back into generatedUrl
 * signals. A request leaves through sendLx at once while connected and otherwise waits in
 * m_pending, which onConnectChanged() empties when the link comes up. Nothing is kept about a
 * request once sent: the id in the answer is all that ties it to its upload.
 */
#include "shortbloburlsmanagerclient.h"

#include <QThread>

ShortBlobUrlsManagerClient::ShortBlobUrlsManagerClient(QObject* parent) : AbstractShortBlobUrlsManager(parent) {}

void ShortBlobUrlsManagerClient::generateBlobUrl(qint64 requestId, QString name, QString mimeType, QByteArray bytes)
{
    // m_connected and m_pending have no lock, so a call from another thread is posted to this
    // object's own thread and runs there later.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "generateBlobUrl", Qt::QueuedConnection, Q_ARG(qint64, requestId),
                                  Q_ARG(QString, name), Q_ARG(QString, mimeType), Q_ARG(QByteArray, bytes));
        return;
    }
    const QVariantHash request{{QStringLiteral("name"), QStringLiteral("shortBlobUrlsManager")},
                               {QStringLiteral("reason"), QStringLiteral("generateUrl")},
                               {QStringLiteral("id"), qlonglong(requestId)},
                               {QStringLiteral("resourceName"), name},
                               {QStringLiteral("mimeType"), mimeType},
                               {QStringLiteral("bytes"), bytes}};
    if (m_connected)
        emit sendLx(request);
    else
        m_pending.append(request);
}

void ShortBlobUrlsManagerClient::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("generatedUrl"))
        return;
    // An answer without an id reads as 0, which nextRequestId() does not give out, as it counts
    // from 1.
    emit generatedUrl(hash.value(QStringLiteral("id")).toLongLong(), hash.value(QStringLiteral("url")).toString());
}

void ShortBlobUrlsManagerClient::onConnectChanged(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (!connected)
        return;
    // The list is emptied before the first send, so a slot that calls back in here cannot have a
    // request sent twice.
    const QList<QVariantHash> held = std::exchange(m_pending, {});
    for (const QVariantHash& request : held)
        emit sendLx(request);
}
