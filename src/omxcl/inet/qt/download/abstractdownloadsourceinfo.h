#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>
#include <QVariantHash>

// Where a resource is fetched from and how to request it.
struct AbstractDownloadSourceInfo
{
    QUrl url;
    QString referer;
    QList<QNetworkCookie> cookies;
    QByteArray postData;
    QUrl webPageUrl;
    QVariantHash customData;
    int flags = 0;

    bool operator==(const AbstractDownloadSourceInfo&) const = default;
    // Null texts, not empty ones: their stored forms differ.
    bool isDefault() const
    {
        return url.isEmpty() && referer.isNull() && cookies.isEmpty() && postData.isNull() && webPageUrl.isEmpty()
            && customData.isEmpty() && flags == 0;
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
