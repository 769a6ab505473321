/*
 * Turns the JSON object of an announced banner into a RemoteBannerInfo and registers that type by
 * name so that queued connections can carry it.
 */
#include "banners/remotebannerinfo.h"

#include <QJsonValue>

RemoteBannerInfo remoteBannerInfoFromJson(const QJsonObject& object)
{
    const auto text = [&object](const char* key) {
        // A missing key gives an undefined value, which isString() turns away too.
        const QJsonValue value = object.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString();
    };
    RemoteBannerInfo info;
    info.id = text("id");
    info.url = QUrl(text("url"), QUrl::TolerantMode);
    info.signDataUrl = QUrl(text("signDataUrl"), QUrl::TolerantMode);
    info.type = text("type");
    return info;
}

void registerRemoteBannerInfoMetaType()
{
    qRegisterMetaType<RemoteBannerInfo>("RemoteBannerInfo");
}
