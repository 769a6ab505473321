#pragma once

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "inet/qt/download/manager/abstractdownloadsquestionholder.h"

#include <QSharedPointer>

class AbstractDownloadsRunTimeInfosKeeper;
class QtAbstractNetworkAuthRequestor;

// Holds a download that stopped while a credentials question concerning it is
// open, until every such question is answered, then reports whether to try it
// again. While held, the download's forbid-auto-retry count is raised, so that
// no automatic retry runs beside the question. Engine thread.
class AbstractDownloadsAuthManager : public AbstractDownloadsQuestionHolder
{
    Q_OBJECT
public:
    // Without a requestor no question is ever open and nothing is held.
    explicit AbstractDownloadsAuthManager(QObject* parent = nullptr);
    AbstractDownloadsAuthManager(QSharedPointer<QtAbstractNetworkAuthRequestor> requestor,
                                 QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                 QObject* parent = nullptr);
    ~AbstractDownloadsAuthManager() override;

    bool isWaitingForAuth(AbstractDownload* d) const { return isHeld(d); }
    bool hasPendingRequest(AbstractDownload* d) const override { return hasPendingAuthRequest(d); }
    bool hasPendingAuthRequest(AbstractDownload* d) const;
    static bool scopeConcernsDownload(const QtNetworkAuthScope& scope, const AbstractDownload* d);

signals:
    void authProcessed(const AbstractDownload* d, bool retryDownload);

protected:
    void onHeld(AbstractDownload* d, bool held) override;
    void reportProcessed(const AbstractDownload* d, bool retryDownload) override;

private slots:
    void onAuthRequestFinished(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember);

private:
    QSharedPointer<QtAbstractNetworkAuthRequestor> m_requestor;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
};
