#pragma once

#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"

#include <QJsonObject>
#include <QSharedPointer>
#include <QUrl>

class AbstractCreatingDownloads;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsModulesTools;
class AbstractDownloadsPack;
class DownloadsLastErrorsKeeper;
class QtAppSystemDefaultUserAgentManager;

// Posts a download's error report, one indented JSON object, to the report
// endpoint with a hidden web download that carries the reported id; each
// reportError ends in one reportFinished. Network thread.
class DownloadsErrorsReportsAsHttpPostJsonManager : public AbstractDownloadsErrorsReportsManager
{
    Q_OBJECT

public:
    // Reports go out only over https, or over http to this machine (tests, a
    // local relay), and never with credentials in the address. False, with
    // the reason logged, for any other endpoint: the engine then has no
    // error reports.
    static bool isEndpointAcceptable(const QUrl& endpoint);

    DownloadsErrorsReportsAsHttpPostJsonManager(QUrl endpoint, QSharedPointer<AbstractDownloadsPack> pack,
                                                QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
                                                QSharedPointer<AbstractCreatingDownloads> creatingDownloads,
                                                QSharedPointer<QtAppSystemDefaultUserAgentManager> userAgent,
                                                QSharedPointer<DownloadsLastErrorsKeeper> lastErrors,
                                                QObject* parent = nullptr);
    ~DownloadsErrorsReportsAsHttpPostJsonManager() override;

public slots:
    void reportError(qint64 downloadId, bool byUser) override;

signals:
    // Listeners run synchronously and may add members; the pointer is valid
    // during the emission only.
    void aboutToSendReport(qlonglong downloadId, QJsonObject* json);

private slots:
    void onReportRunning(bool isRunning);

private:
    QUrl m_endpoint;
    QSharedPointer<AbstractDownloadsPack> m_pack;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QSharedPointer<AbstractCreatingDownloads> m_creatingDownloads;
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_userAgent;
    QSharedPointer<DownloadsLastErrorsKeeper> m_lastErrors;
};
