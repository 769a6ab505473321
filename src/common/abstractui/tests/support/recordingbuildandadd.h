/*
 * Appends what create, add and checkIfAcceptableUrl are given to three public lists, so a test can
 * read the calls back in order. The other overrides keep no trace of their calls and return zero,
 * false or null where a value is due, so to a caller each request looks like one without
 * downloads.
 */
#pragma once

#include <QList>
#include <QStringList>

#include "newdownloads/abstractuidownloadbuildandadd.h"

// A build-and-add that builds nothing: it records what it is asked and the
// test answers with its signals.
class RecordingBuildAndAdd : public AbstractUiDownloadBuildAndAdd
{
    Q_OBJECT
public:
    struct Created
    {
        qint64 id;
        // Empty when the request had no downloads or its first one was null.
        QString moduleUid; // of download 0 when created
        bool silent;
    };

    void create(AbstractUiNewDownloadsRequest* request) override;
    int downloadCount(qlonglong) override { return 0; }
    // Null agrees with downloadCount: with a count of 0 no index is valid.
    AbstractUiDownloadInfo* downloadInfo(qlonglong, int) override { return nullptr; }
    AbstractUiDownloadResourceVersionSelector* resourceVersionSelector(qlonglong, int) override { return nullptr; }
    void markDownloadAsExcluded(qlonglong, int, bool) override {}
    bool isDownloadMarkedAsExcluded(qlonglong, int) override { return false; }
    void setDownloadOption(qlonglong, int, qulonglong, QVariant) override {}
    bool canRetrieveMoreDownloads(qlonglong) const override { return false; }
    int tagId(qlonglong) const override { return 0; }
    int ignoredDuplicateDownloadsCount(qlonglong) const override { return 0; }
    int ignoredInvalidDownloadsCount(qlonglong) const override { return 0; }
    int ignoredUnsupportedDownloadsCount(qlonglong) const override { return 0; }
    void checkIfAcceptableUrl(QString text) override { checked.append(text); }
    // The list form leaves no trace; only the single-text call above fills `checked`.
    void checkIfAcceptableUrls(QStringList) override {}
    void add(qlonglong id, bool dontAllowAutoStart) override { addCalls.append({id, dontAllowAutoStart}); }
    void abort(qlonglong, AbstractDownloadsUi::DownloadAbortReason) override {}
    void retrieveMoreDownloads(qlonglong) override {}
    void ignoreUnwantedBehErrorAndContinueToBuild(qlonglong) override {}

    QList<Created> created;
    QList<QPair<qint64, bool>> addCalls; // (id, dontAllowAutoStart)
    QStringList checked;
};
