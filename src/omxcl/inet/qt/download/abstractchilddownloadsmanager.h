#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <memory>

class AbstractDownload;
class AbstractDownloadInfoChanger;
class AbstractDownloadsPack;

// The engine side of one parent download; it serves only that parent's
// children (records whose parent id is the parent's id).
class AbstractChildDownloadsManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractChildDownloadsManager(QObject* parent = nullptr);
    ~AbstractChildDownloadsManager() override;

    // The parent's live children.
    virtual QSharedPointer<AbstractDownloadsPack> downloads() = 0;
    // Makes these downloads live, so that the children among them come into the pack.
    virtual void animateDownloads(QList<qint64> ids) = 0;
    // Accepted only with this parent, a valid creation time, a folder
    // destination with a path, and an id not taken; otherwise destroyed and false.
    virtual bool addDownload(std::unique_ptr<AbstractDownload> download) = 0;
    // Ids that are not direct children of this parent are left alone.
    virtual void removeDownloads(QList<qint64> ids, bool removeFiles, QString reason) = 0;
    // Null when id is not a direct child of this parent.
    virtual QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) = 0;
    // Every descendant that does not run loses its last error.
    virtual void clearDownloadsErrors() = 0;
    // -1 when there is none.
    virtual qint64 downloadId(const QUuid& uuid) = 0;
    // A null uuid when there is none.
    virtual QUuid downloadUuid(qint64 id) = 0;
};
