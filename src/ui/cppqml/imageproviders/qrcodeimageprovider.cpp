/*
 * Draws a QR code from the id of the local identity and the password of the server, both read at
 * the time of the request. Strong references are taken first, so neither object can vanish while
 * its thread is being asked. If either object or either text is missing, the result is a null
 * image.
 */
#include "qrcodeimageprovider.h"

#include "app/cppqmlthreadcall.h"
#include "apprcpeeridentitykeeper.h"
#include "apprcservermanager.h"
#include "appqsettings.h"
#include "qt/preview/images/qrcodeimage.h"

#include <cmath>

QrCodeImageProvider::QrCodeImageProvider(QSharedPointer<AppQSettings> settings,
                                         QWeakPointer<AppRcPeerIdentityKeeper> identity,
                                         QWeakPointer<AppRcServerManager> server)
    : QQuickImageProvider(QQuickImageProvider::Image),
      m_settings(std::move(settings)),
      m_identity(std::move(identity)),
      m_server(std::move(server))
{
}

void QrCodeImageProvider::setServer(QWeakPointer<AppRcServerManager> server)
{
    QMutexLocker locker(&m_serverMutex);
    m_server = std::move(server);
}

int QrCodeImageProvider::moduleSize(double zoom)
{
    // The check comes first because lround() has no defined result for NaN or infinity. A zoom of
    // 1.25 gives 2.5, rounded to 3 pixels.
    return std::isfinite(zoom) ? int(std::lround(zoom * 2)) : 0;
}

QImage QrCodeImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(size);
    Q_UNUSED(requestedSize);
    // Only the part before the first slash is compared, so "remoteControl/2" is answered like
    // "remoteControl".
    if (id.section(QLatin1Char('/'), 0, 0) != QLatin1String("remoteControl"))
        return {};
    const auto identity = m_identity.toStrongRef();
    // The lock covers just the copy. Held during the calls below, it could block a thread waiting
    // in setServer() that is needed to serve them.
    const auto server = [this] {
        QMutexLocker locker(&m_serverMutex);
        return m_server.toStrongRef();
    }();
    if (!identity || !server)
        return {};
    // Each object is read in its own thread: they serve one thread at a time.
    const QString rcId = callInThreadOf<QString>(identity.data(), [identity] { return identity->id(); }, {});
    const QString password = callInThreadOf<QString>(server.data(), [server] { return server->password(); }, {});
    if (rcId.isEmpty() || password.isEmpty())
        return {};
    // The two-argument arg() fills both places in one pass, so a "%2" inside the id is not
    // replaced by the password.
    const QUrl link(QStringLiteral("vlt://remote_control/?id=%1&password=%2").arg(rcId, password), QUrl::TolerantMode);
    const auto settings = m_settings;
    const double zoom =
        settings ? callInThreadOf<double>(settings.data(), [settings] { return settings->zoom(); }, 1.0) : 1.0;
    return makeQrCodeImage(link, moduleSize(zoom));
}
