#pragma once

#include "data/qt/qtcompacturl.h"
#include "data/qt/qtsharedvalue.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <QVariantHash>

// The source's members that are empty in nearly every download, kept together
// so that a source holds one null pointer for all of them.
struct AbstractDownloadSourceRarelySetInfo
{
    QList<QNetworkCookie> cookies;
    QByteArray postData;
    QVariantHash customData;

    bool operator==(const AbstractDownloadSourceRarelySetInfo&) const = default;
    // Null data, not empty: their stored forms differ.
    bool isDefault() const { return cookies.isEmpty() && postData.isNull() && customData.isEmpty(); }
};

// Where a resource is fetched from and how to request it.
struct AbstractDownloadSourceInfo
{
    // Parsed when read: parsed URLs held by every record would cost three times as much.
    QtCompactUrl url;
    QString referer;
    QtSharedValue<AbstractDownloadSourceRarelySetInfo> rarelySet;
    QtCompactUrl webPageUrl;
    int flags = 0;

    bool operator==(const AbstractDownloadSourceInfo&) const = default;
    // Null texts, not empty ones: their stored forms differ.
    bool isDefault() const
    {
        return url.isEmpty() && referer.isNull() && rarelySet->isDefault() && webPageUrl.isEmpty() && flags == 0;
    }

    // "url", "referer", "cookies" (full raw forms joined by "\n"), "postData",
    // "webPageUrl", "customData", "flags"; the reader never fails.
    QVariantHash toVariantHash() const;
    static AbstractDownloadSourceInfo fromVariantHash(const QVariantHash& hash);

    // A new URL drops the post data, and the cookies when the scheme or host changes.
    void setUrl(const QUrl& newUrl);

    static QByteArray cookiesToRawForm(const QList<QNetworkCookie>& cookies);
};

Q_DECLARE_METATYPE(AbstractDownloadSourceInfo)
