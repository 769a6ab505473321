#pragma once

#include <QHash>
#include <QList>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "qtabstractlxipcpart.h"

class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadInfo;
class AbstractUiNewDownloadsRequest;
class IncomingDownloadsModule;

// The engine end of "uiDownloadBuildAndAdd" for one connection: the peer's
// request ids map to builds of the engine's build-and-add, numbered by the
// shared request-id counter, so several connections may use the same ids.
class LxIpcUiDownloadBuildAndAddServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadBuildAndAdd"); }

    LxIpcUiDownloadBuildAndAddServer(QSharedPointer<AbstractUiDownloadBuildAndAdd> buildAndAdd,
                                     QSharedPointer<IncomingDownloadsModule> incomingDownloads,
                                     QObject* parent = nullptr);
    ~LxIpcUiDownloadBuildAndAddServer() override;

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onAcceptableUrl(QString text, bool acceptable, QStringList modulesUids, QStringList urlDescriptions,
                         QList<int> downloadsTypes, bool requiresAddon);
    void onAcceptableUrls(QStringList urls, QByteArray acceptable);
    void onDownloadBuilt(qlonglong id);
    void onDownloadFailed(qlonglong id, AbstractError error, bool allowedToReport);
    void onDownloadAdded(qlonglong id, bool silentMode);
    void onDownloadAborted(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason);
    void abortAll();
    void onUiDownloadInfoChanged();
    void onFinishedRetrievingMoreDownloads(qlonglong id);
    void onTagIdChanged(qlonglong id);

private:
    using InfoPtr = QSharedPointer<AbstractUiDownloadInfo>;

    void create(qint64 requestId, const QVariantHash& request);
    void report(qint64 buildId);
    // The information object of a reported download, or null.
    AbstractUiDownloadInfo* reportedInfo(qint64 buildId, int downloadIndex) const;
    // Takes the build out of the maps; false when it is not this connection's.
    bool forget(qint64 buildId, qint64* requestId);
    QVariantHash message(const QString& reason, qint64 requestId) const;

    QSharedPointer<AbstractUiDownloadBuildAndAdd> m_buildAndAdd;
    QSharedPointer<IncomingDownloadsModule> m_incomingDownloads;
    QHash<qint64, qint64> m_buildIdByRequestId;
    QHash<qint64, qint64> m_requestIdByBuildId;
    QHash<qint64, AbstractUiNewDownloadsRequest*> m_requestObjects;
    QHash<qint64, QList<InfoPtr>> m_downloadsInfos;
};
