#pragma once

#include <QMutex>
#include <QQuickImageProvider>
#include <QSharedPointer>
#include <QWeakPointer>

class AppQSettings;
class AppRcPeerIdentityKeeper;
class AppRcServerManager;

// "image://qrcode/remoteControl": the pairing link of remote control as a QR code.
class QrCodeImageProvider : public QQuickImageProvider
{
public:
    QrCodeImageProvider(QSharedPointer<AppQSettings> settings, QWeakPointer<AppRcPeerIdentityKeeper> identity,
                        QWeakPointer<AppRcServerManager> server);

    // A server that starts after the window hands its manager over here.
    void setServer(QWeakPointer<AppRcServerManager> server);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Pixels a module: the INI zoom × 2, rounded.
    static int moduleSize(double zoom);

private:
    QSharedPointer<AppQSettings> m_settings;
    QWeakPointer<AppRcPeerIdentityKeeper> m_identity;
    // Requests come from the image loader's thread.
    QMutex m_serverMutex;
    QWeakPointer<AppRcServerManager> m_server;
};
