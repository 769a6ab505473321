#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUrl>

// A remote banner the update service announces.
struct RemoteBannerInfo
{
    QString id;
    QUrl url;
    QUrl signDataUrl;
    QString type;

    bool operator==(const RemoteBannerInfo&) const = default;
};

Q_DECLARE_METATYPE(RemoteBannerInfo)

// Members that are missing or not strings read as empty; nothing is validated.
RemoteBannerInfo remoteBannerInfoFromJson(const QJsonObject& object);

// Registers "RemoteBannerInfo" for queued signals; any number of times.
void registerRemoteBannerInfoMetaType();
