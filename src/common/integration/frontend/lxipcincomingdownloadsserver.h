#pragma once

#include <QHash>
#include <QSharedPointer>

#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "qtabstractlxipcpart.h"

// The main program's part "incomingDownloads" of one connection: hands the
// client's jobs to the processor under fresh local ids and answers each
// outcome, and each job handed on to the user, under the client's id.
class LxIpcIncomingDownloadsServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcIncomingDownloadsServer(QSharedPointer<AbstractIncomingDownloadsProcessor> processor,
                                          QObject* parent = nullptr);

    static QString name() { return QStringLiteral("incomingDownloads"); }

public slots:
    void processLx(QVariantHash message) override;
    void onNewDownloadJobFinished(qint64 id, bool added, bool aborted, AbstractDownloadAbortReason abortReason,
                                  QString error, bool isSilent);
    void onNewDownloadJobHandedOn(qint64 id);
    void onNewDownloadJobRetryPending(qint64 id, QString error, QDateTime retryTime);

private:
    void sendFinished(qint64 clientId, bool added, bool aborted, AbstractDownloadAbortReason abortReason,
                      const QString& error, bool isSilent);

    QSharedPointer<AbstractIncomingDownloadsProcessor> m_processor;
    QHash<qint64, qint64> m_idMap;
};
