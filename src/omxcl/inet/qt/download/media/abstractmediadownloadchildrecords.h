#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QString>
#include <QUrl>
#include <QVariantHash>

// How a media download describes its child downloads: the records made from
// plan entries and subtitle entries, and the name and address rules they follow.
class AbstractMediaDownloadChildRecords
{
public:
    static constexpr int SubtitleFileType = 5;

    // "downloadsweb", "downloadshlsstm", "downloadspieces"; empty for any other protocol.
    static QString moduleUidOfProtocol(int protocol);
    // The file name without folder and extension.
    static QString baseNameOf(const QString& path);
    // The text after the name's last dot, unless that dot starts the name.
    static QString extensionOf(const QString& path);
    // Without user information and query, which may carry credentials.
    static QString urlForLog(const QUrl& url);

    // The "file" value of a plan entry and its reverse, a new file record.
    static QVariantHash fileDescriptionToHash(const AbstractDownloadFileDescription& description);
    static AbstractDownloadFileInfo fileFromPlanHash(const QVariantHash& hash);

    // splitParts: the plan has several entries, so audio and video names get a part mark.
    static AbstractDownloadPersistentInfo planChild(const QVariantHash& entry, const AbstractDownloadPersistentInfo& parent,
                                                    qint64 parentId, int existingFileReaction, bool splitParts);
    static AbstractDownloadPersistentInfo subtitleChild(const AbstractDownloadSubtitleInfo& entry,
                                                        const QString& languageCode,
                                                        const AbstractDownloadPersistentInfo& parent, qint64 parentId);
    // Exact code first, then the same language and script, then the same language.
    static const AbstractDownloadSubtitleInfo* chooseSubtitle(const QList<AbstractDownloadSubtitleInfo>& subtitles,
                                                              const QString& languageCode);
    static bool isAllowedSubtitleUrl(int protocol, const QUrl& url);

private:
    static AbstractDownloadPersistentInfo newChild(const AbstractDownloadPersistentInfo& parent, qint64 parentId);
};
