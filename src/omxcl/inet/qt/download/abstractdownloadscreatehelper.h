#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <atomic>

class AbstractDownload;
class AbstractDownloadsModulesTools;
class AbstractUrlChecker;

// Turns records into download objects: completes the record, picks the module
// for its URL when it names none, and keeps a parent's children in order and
// in a folder of their own. Engine thread.
class AbstractDownloadsCreateHelper : public QObject
{
    Q_OBJECT
public:
    // Shared with the factories: one fetch-and-add per new id.
    using IdCounter = std::atomic<qint64>;

    AbstractDownloadsCreateHelper(QSharedPointer<IdCounter> idCounter,
                                  QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
                                  QSharedPointer<AbstractUrlChecker> urlChecker, QObject* parent = nullptr);
    ~AbstractDownloadsCreateHelper() override;

    // Null with `error` set on failure; `error` is untouched on success. parentId -1: no parent.
    QSharedPointer<AbstractDownload> createDownload(qint64 id, AbstractDownloadPersistentInfo info, qint64 parentId,
                                                    AbstractError& error);
    // The children that d's new-downloads source found; `error` keeps the last failure.
    QList<QSharedPointer<AbstractDownload>> createDownloadsFromSource(const AbstractDownload* d, AbstractError& error);
    // The children go into a folder named after the parent's title.
    void setupChildDownloads(QSharedPointer<AbstractDownload> parent, QList<QSharedPointer<AbstractDownload>> children,
                             bool addChildIds);
    void addChildIds(QSharedPointer<AbstractDownload> parent, QList<QSharedPointer<AbstractDownload>> children);

private:
    QSharedPointer<IdCounter> m_idCounter;
    QSharedPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QSharedPointer<AbstractUrlChecker> m_urlChecker;
};
