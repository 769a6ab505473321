#include "cppqmlimageproviders.h"

#include "fileiconimageprovider.h"
#include "itempreviewimageprovider.h"
#include "qrcodeimageprovider.h"

#include <QQmlEngine>

namespace CppQmlImageProviders {

QrCodeImageProvider* addTo(QQmlEngine* engine, const Sources& sources)
{
    engine->addImageProvider(QStringLiteral("file_icon"), new FileIconImageProvider(sources.fileIcons));
    engine->addImageProvider(QStringLiteral("item_preview"), new ItemPreviewImageProvider(sources.previews));
    // Held in a local because the engine owns it after the next call; the returned pointer is
    // valid only while the engine keeps the provider.
    auto* qrCode = new QrCodeImageProvider(sources.qsettings, sources.rcIdentity, sources.rcServer);
    engine->addImageProvider(QStringLiteral("qrcode"), qrCode);
    return qrCode;
}

} // namespace CppQmlImageProviders
