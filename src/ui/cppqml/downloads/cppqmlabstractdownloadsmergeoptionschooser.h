/*
 * Declares the queue of merge questions between the engine's calls, choose and abortChoose, and
 * QML, which is woken by signals and then asks for ids and options. For an id that is not pending
 * the lookups return null or -1, and commit and requestAborted do nothing.
 */
#pragma once

#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"

#include <QHash>
#include <QSharedPointer>

class CppQmlAbstractDownloadMergeTaskOptions;

// App.downloads.mergeOptionsChooser: the engine's questions about duplicate
// downloads, queued for QML, answered through commit.
class CppQmlAbstractDownloadsMergeOptionsChooser : public AbstractDownloadsMergeOptionsChooser
{
    Q_OBJECT
    Q_PROPERTY(int pendingNewDownloadIdsCount READ pendingNewDownloadIdsCount NOTIFY
                   pendingNewDownloadIdsCountChanged)
public:
    explicit CppQmlAbstractDownloadsMergeOptionsChooser(QObject* parent = nullptr);
    ~CppQmlAbstractDownloadsMergeOptionsChooser() override;

    int pendingNewDownloadIdsCount() const { return int(m_items.size()); }

    Q_INVOKABLE bool hasPendingNewDownloadIds() const;
    // Not const, because it marks the returned item as shown. -1 means that nothing is pending.
    Q_INVOKABLE qlonglong nextNewDownloadPendingId();
    Q_INVOKABLE QObject* choosenOptions(qlonglong id) const;
    Q_INVOKABLE QObject* allOptions(qlonglong id) const;
    Q_INVOKABLE qlonglong existingDownloadId(qlonglong id) const;
    Q_INVOKABLE void commit(qlonglong newDownloadId, bool abort);
    Q_INVOKABLE void requestAborted(qlonglong newDownloadId);

public slots:
    void choose(qint64 newDownloadId, qint64 existingDownloadId, AbstractDownloadMergeTaskOptions choosenOptions,
                AbstractDownloadMergeTaskOptions allOptions) override;
    void abortChoose(qint64 newDownloadId, qint64 existingDownloadId) override;

signals:
    void gotMergeRequest(qlonglong newDownloadId, qlonglong existingDownloadId);
    // Sent only for a question that QML has already fetched; the item stays pending until
    // requestAborted or commit removes it.
    void gotAbortMergeRequest(qlonglong newDownloadId, qlonglong existingDownloadId);
    void pendingNewDownloadIdsCountChanged();

private:
    struct Item
    {
        qint64 existingDownloadId = -1;
        // commit sends back this set; edits made to the other one are not sent.
        QSharedPointer<CppQmlAbstractDownloadMergeTaskOptions> choosen;
        QSharedPointer<CppQmlAbstractDownloadMergeTaskOptions> all;
        bool shown = false;
        // Set only on a shown item, and the condition for requestAborted to remove it.
        bool aborted = false;
    };

    QSharedPointer<CppQmlAbstractDownloadMergeTaskOptions> makeOptions(const AbstractDownloadMergeTaskOptions& o);

    QHash<qint64, Item> m_items;
};
