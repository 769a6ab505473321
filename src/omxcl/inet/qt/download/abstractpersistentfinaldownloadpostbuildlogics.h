#pragma once

#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>

class AbstractDownload;
class AbstractDownloadPersistentInfoTuner;
class AbstractDownloadsTagsManager;
class AbstractFinalDownloadBuilder;
class DownloadFolderMacros;
class DownloadsTagsDetailsKeeper;
struct AbstractDownloadPersistentInfo;

// Gives each built download the automatic tag of its files' extensions and
// that tag's folder, puts the folder back when the tag goes, re-runs the
// folder tuners when another version is picked, and assigns the tag once the
// download is really added. Only downloads marked before their build are
// handled. Engine thread.
class AbstractPersistentFinalDownloadPostBuildLogics : public QObject
{
    Q_OBJECT
public:
    AbstractPersistentFinalDownloadPostBuildLogics(QSharedPointer<AbstractFinalDownloadBuilder> builder,
                                                   QSharedPointer<AbstractDownloadsTagsManager> tagsManager,
                                                   QSharedPointer<DownloadsTagsDetailsKeeper> tagsDetails,
                                                   QSharedPointer<DownloadFolderMacros> folderMacros,
                                                   QSharedPointer<AbstractDownloadPersistentInfoTuner> postBuildTuner,
                                                   QObject* parent = nullptr);
    ~AbstractPersistentFinalDownloadPostBuildLogics() override;

    // Before build-and-add builds a new download.
    void setNewDownloadMark(qint64 id);
    // Before the downloads manager builds a download already added.
    void clearNewDownloadMark(qint64 id);
    void onNewDownloadAddedOrAborted(qint64 id, bool added);
    // 0 without an entry.
    int automaticallyAssignedTagId(qint64 id) const;

    // The tag whose extensions hold the extension of the largest total size; 0 when none.
    int automaticTagId(const AbstractDownloadPersistentInfo& info) const;

signals:
    void automaticallyAssignedTagIdChanged(qint64 id, int newTagId);

private slots:
    void onDownloadBuildFinished(QSharedPointer<AbstractDownload> d,
                                 QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo);
    void onDownloadSelectedVersionChanged();

private:
    struct PostBuildEntry
    {
        bool newDownloadMark = false;
        bool built = false;
        int automaticTagId = 0;
        QSharedPointer<AbstractDownload> download;
        QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo;
        QString savedFolder;
    };

    void applyPostBuildLogics(qint64 id, bool initial);
    void finishEntry(qint64 id);
    void forgetEntry(qint64 id);

    QSharedPointer<AbstractFinalDownloadBuilder> m_builder;
    QSharedPointer<AbstractDownloadsTagsManager> m_tagsManager;
    QSharedPointer<DownloadsTagsDetailsKeeper> m_tagsDetails;
    QSharedPointer<DownloadFolderMacros> m_folderMacros;
    QSharedPointer<AbstractDownloadPersistentInfoTuner> m_postBuildTuner;
    QHash<qint64, PostBuildEntry> m_entries;
    QHash<const QObject*, qint64> m_selectors;
};
