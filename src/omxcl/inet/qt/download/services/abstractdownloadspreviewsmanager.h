#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpreviewsinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QSize>

#include <memory>

class AbstractDownload;
struct AbstractDownloadPersistentInfo;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsPack;
class AbstractDownloadsPreviewsInfosKeeper;
class AbstractDownloadsSimpleFactory;
class AbstractDownloadsTracker;
class AbstractItemPreviewsGenerator;
class AbstractItemPreviewsGeneratorsFactory;
class AbstractItemsPreviewsKeeper;
class QtFfmpegVideoFileThumbnailExtractor2;

// Gives each visible download, once, a small and a large preview image: from
// the preview sources a live download names, else from its finished main
// file when that is a video or an image. Images go to the items previews
// keeper, their ids to the previews records keeper; both go with the
// download. Nothing happens before the first full pass. Network thread.
class AbstractDownloadsPreviewsManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultFirstPassDelayMs = 5000;

    // The extractor may be null: no file previews then.
    AbstractDownloadsPreviewsManager(const QSize& smallSize, const QSize& largeSize,
                                     QSharedPointer<AbstractItemsPreviewsKeeper> itemsPreviews,
                                     QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                     QSharedPointer<AbstractDownloadsPack> pack,
                                     QSharedPointer<AbstractDownloadsTracker> tracker,
                                     QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> records,
                                     QSharedPointer<AbstractDownloadsSimpleFactory> factory,
                                     QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor,
                                     QObject* parent = nullptr, int firstPassDelayMs = DefaultFirstPassDelayMs);
    ~AbstractDownloadsPreviewsManager() override;

    bool isStarted() const { return m_started; }
    int runningGeneratorsCount() const { return m_id2g.size(); }

public slots:
    // The pack's additions arrive by themselves; the downloads manager's
    // replacement of a live object is connected here.
    void onDownloadsAdded(QList<qint64> ids);
    void onDownloadTransformed(qlonglong id);

private slots:
    void onXInfosReseted();
    void onInfosRemoved(QList<qint64> ids);
    void onDownloadsFinished(QList<qint64> ids);
    void onPreviewsGeneratorFinished(AbstractError error);
    void onDownloadPreviewReady();

private:
    void processDownload(qint64 id);
    // Each download without a record or a running generator; the records
    // without images go to the keeper together.
    void processDownloads(const QList<qint64>& ids);
    // A generator for a live download; flags and whether its file was taken
    // as processDownloads records them.
    AbstractItemPreviewsGenerator* createLiveDownloadGenerator(const AbstractDownload& d, int* flags,
                                                                bool* filePathTaken);
    void startGenerator(qint64 id, AbstractItemPreviewsGenerator* g);
    AbstractItemPreviewsGenerator* createFilePreviewsGenerator(const AbstractDownloadPersistentInfo& info,
                                                               int* flags);
    void storeGeneratorResult(qint64 id, const AbstractItemPreviewsGenerator& g, const AbstractError& error,
                              bool fileGenerator);
    // The images of these records, each once.
    void removeRecordsImages(const QList<qint64>& ids);

    QSize m_smallSize;
    QSize m_largeSize;
    QSharedPointer<AbstractItemsPreviewsKeeper> m_itemsPreviews;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsPack> m_pack;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_records;
    QSharedPointer<AbstractDownloadsSimpleFactory> m_factory;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> m_extractor;
    // The previews' library, loaded at the first generator.
    std::unique_ptr<AbstractItemPreviewsGeneratorsFactory> m_generators;

    bool m_started = false;
    QHash<qint64, AbstractItemPreviewsGenerator*> m_id2g;
    QHash<AbstractItemPreviewsGenerator*, qint64> m_g2id;
    QSet<qint64> m_fileGeneratorIds;
};
