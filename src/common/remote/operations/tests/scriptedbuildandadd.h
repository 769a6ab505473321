/*
 * Lets a test play the engine that builds downloads. The code under test calls create(), which
 * notes the job and opens a build under its id; the test then fills that build, emits a signal,
 * and the code under test reads the build back by id and index. Commands append a line to calls;
 * markDownloadAsExcluded() also changes the download's entry. No command removes a build or moves
 * it on, so a test can emit signals for a build that was already aborted.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuidownloadresourceversionselector.h"
#include "recordinginfochanger.h"

class AbstractDownloadPersistentInfoManager;

// Versions a test lists by hand; the selection is what was set last.
class ListedVersionSelector : public AbstractUiDownloadResourceVersionSelector
{
    Q_OBJECT
public:
    // Its length is the number of versions; the other properties are computed from the index, so
    // that a mixed-up index shows in the values.
    QStringList formats;
    // Stays -1 until a version is chosen; setSelectedVersion() takes any index without a range
    // check.
    int selected = -1;
    int versionCount() override { return int(formats.size()); }
    AbstractDownloadsUi::FileType fileType(int) override { return AbstractDownloadsUi::FileType(2); }
    QString format(int index) override { return formats.value(index); }
    QString quality(int index) override { return QStringLiteral("q%1").arg(index); }
    // Gives -1 for version 0, 1000 for version 1 and 2000 for version 2.
    qlonglong size(int index) override { return index == 0 ? -1 : 1000 * index; }
    QString language(int) override { return QStringLiteral("en"); }
    int fps(int index) override { return 24 + index; }
    int selectedVersion() override { return selected; }
    void setSelectedVersion(int index) override { selected = index; }
};

// A build-and-add whose builds the test fills: each built download has a
// stand-alone record with a recording changer; the test emits the signals.
class ScriptedBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
    Q_OBJECT
public:
    // One built download as both sides see it: the code under test works on the manager, the test
    // looks at the changer behind it.
    struct Download
    {
        QSharedPointer<AbstractDownloadPersistentInfoManager> manager;
        QSharedPointer<RecordingInfoChanger> changer;
        // Null unless the test sets one, which stands for a download without versions to choose
        // from.
        QSharedPointer<ListedVersionSelector> selector;
        bool excluded = false;
    };
    // Its list position is a download's index, so entries are only appended.
    struct Build
    {
        QList<Download> downloads;
        QSet<int> missing; // downloadInfo gives null there
        bool canRetrieveMore = false;
        int tagId = 0;
    };

    // Appends a download with that record id (-1: a record without id) and title.
    Download& addDownload(qint64 build, qint64 recordId, const QString& title);

    void create(AbstractUiNewDownloadsRequest* request) override;
    // An unknown id counts 0 downloads and is not added to builds.
    int downloadCount(qlonglong id) override { return int(builds.value(id).downloads.size()); }
    AbstractUiDownloadInfo* downloadInfo(qlonglong id, int index) override;
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong id, int index) override;
    void markDownloadAsExcluded(qlonglong id, int index, bool mark) override;
    bool isDownloadMarkedAsExcluded(qlonglong id, int index) override;
    void setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value) override;
    bool canRetrieveMoreDownloads(qlonglong id) const override { return builds.value(id).canRetrieveMore; }
    int tagId(qlonglong id) const override { return builds.value(id).tagId; }
    // The three counts differ, 1, 2 and 3, so a report that swaps two of them fails its test.
    int ignoredDuplicateDownloadsCount(qlonglong) const override { return 1; }
    int ignoredInvalidDownloadsCount(qlonglong) const override { return 2; }
    int ignoredUnsupportedDownloadsCount(qlonglong) const override { return 3; }
    void checkIfAcceptableUrl(QString text) override { calls.append("checkIfAcceptableUrl " + text); }
    void checkIfAcceptableUrls(QStringList urls) override { calls.append("checkIfAcceptableUrls " + urls.join(',')); }
    void add(qlonglong id, bool dontAllowAutoStart) override;
    void abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason) override;
    void retrieveMoreDownloads(qlonglong id) override { calls.append(QStringLiteral("more %1").arg(id)); }
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong id) override
    {
        calls.append(QStringLiteral("ignore %1").arg(id));
    }

    // Keyed by the id of the request given to create(), not by the id a remote peer chose.
    QHash<qint64, Build> builds;
    // The jobs created, in order: id and the titles of their records.
    QList<QPair<qint64, QStringList>> created;
    QStringList calls;
};
