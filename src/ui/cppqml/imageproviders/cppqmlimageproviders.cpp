#include "cppqmlimageproviders.h"

#include "fileiconimageprovider.h"
#include "itempreviewimageprovider.h"
#include "qrcodeimageprovider.h"

#include <QQmlEngine>

namespace CppQmlImageProviders {

void addTo(QQmlEngine* engine, const Sources& sources)
{
    engine->addImageProvider(QStringLiteral("file_icon"), new FileIconImageProvider(sources.fileIcons));
    engine->addImageProvider(QStringLiteral("item_preview"), new ItemPreviewImageProvider(sources.previews));
    engine->addImageProvider(QStringLiteral("qrcode"),
                             new QrCodeImageProvider(sources.qsettings, sources.rcIdentity, sources.rcServer));
}

} // namespace CppQmlImageProviders
