#pragma once

#include <QSharedPointer>
#include <QWeakPointer>

class AbstractItemsPreviewsAsyncProvider;
class AppQSettings;
class AppRcPeerIdentityKeeper;
class AppRcServerManager;
class QQmlEngine;
class QrCodeImageProvider;
class QtFilesAssociatedIconsAsPreviews;

// The image providers "file_icon", "item_preview" and "qrcode" of the QML engine.
namespace CppQmlImageProviders {

struct Sources
{
    QSharedPointer<QtFilesAssociatedIconsAsPreviews> fileIcons;
    QSharedPointer<AbstractItemsPreviewsAsyncProvider> previews;
    QSharedPointer<AppQSettings> qsettings;
    QWeakPointer<AppRcPeerIdentityKeeper> rcIdentity;
    QWeakPointer<AppRcServerManager> rcServer;
};

// The engine takes ownership of the providers; the QR code's is returned,
// for a remote-control server that starts later.
QrCodeImageProvider* addTo(QQmlEngine* engine, const Sources& sources);

} // namespace CppQmlImageProviders
