/*
 * Describes one stored download as a plain value: common fields sit in DownloadInfo itself, while
 * torrent, HTTP and video details sit in member objects that exist for every type. The initial
 * values stand for whatever a loader does not set.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include "videoinforequest.h"

class AbstractFileNameModifier;

// A length in bytes, or a state code in the low 32 bits of a negative value.
class ContentLength
{
public:
    ContentLength() = default;
    explicit ContentLength(qint64 value) : m_value(value) {}
    virtual ~ContentLength() = default;

    // A negative value is unknown once any of its low 32 bits is set. The default -1 has them all
    // set, so value() gives -1.
    bool isKnown() const { return m_value >= 0 || (m_value & 0xFFFFFFFFLL) == 0; }
    qint64 value() const { return isKnown() ? m_value : -1; }

private:
    qint64 m_value = -1;
};

class TorrentInfo
{
public:
    virtual ~TorrentInfo() = default;
    QString comment;
    QString hash;
    bool seedingEnabled = true;
};

class HttpFileInfo
{
public:
    virtual ~HttpFileInfo() = default;
    qint32 acceptRanges = 0;
    QString httpReferer;
    QString httpUserAgent;
};

// A previous version's download (or information request) as its table kept it.
class DownloadInfo
{
public:
    DownloadInfo() = default;
    virtual ~DownloadInfo() = default;
    // Copies share the modifier object, since only the shared pointer is copied.
    DownloadInfo(const DownloadInfo&) = default;
    DownloadInfo& operator=(const DownloadInfo&) = default;

    void setPartialFileNameModifier(const QSharedPointer<AbstractFileNameModifier>& modifier);
    QSharedPointer<AbstractFileNameModifier> partialFileNameModifier() const { return m_partialFileNameModifier; }
    bool hasPartialFileName() const;

    qint32 type = -1;
    qint32 state = -1;
    // Stays in force when the stored priority is NULL.
    qint32 priority = 2;
    QString originalName;
    QString name;
    QUrl url;
    QUrl redirectedUrl;
    QString postData;
    QList<QNetworkCookie> cookies;
    QList<QNetworkCookie> redirectedCookies;
    // Evaluated anew for each object built without a stored date.
    QDateTime createdDate = QDateTime::currentDateTime();
    // The epoch is also what a stored 0 converts to, so an unset completion date looks the same in
    // new and loaded objects.
    QDateTime completedDate = QDateTime::fromMSecsSinceEpoch(0);
    QDateTime lastModifiedDate;
    bool lastModifiedDateFinal = false;
    bool addDateToFileName = false;
    QString filePath;
    ContentLength contentLength;
    QString lastError;
    QList<qint32> tags;
    bool hidden = false;
    qint32 completedNotificationState = 0;
    qint32 batchDownloadId = 0;
    bool hadFilesEver = false;
    QString storageRootPath;
    QString filesSelectRule;
    qint64 downloadedBytes = 0;
    TorrentInfo torrentInfo;
    HttpFileInfo httpFileInfo;
    VideoInfoRequest videoInfo;
    qint32 pauseReason = 1;

private:
    QSharedPointer<AbstractFileNameModifier> m_partialFileNameModifier;
};
