#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <QUrl>

#include "app/qt/abstracterror.h"
#include "app/qt/qtabstracttestunit.h"
#include "inet/qt/download/abstractdownloadsui.h"

class AbstractUiNewDownloadsRequest;
class AppAbstractUiFrontendModule;

// Downloads one URL the way a user's typed link goes: a request built and
// added through the user interface's objects, then the engine's download.
class DownloadTestUnit : public QtAbstractTestUnit
{
    Q_OBJECT
public:
    DownloadTestUnit(QUrl url, QSharedPointer<AppAbstractUiFrontendModule> frontend, QString uid,
                     QObject* parent = nullptr);
    ~DownloadTestUnit() override;

    QString uid() const override { return m_uid; }
    // The request's id, which its one download carries; -1 before a start.
    qint64 downloadId() const;

public slots:
    void start() override;
    void stop() override;

private slots:
    void onRequestBuilt(qint64 id);
    void onRequestFailed(qint64 id, AbstractError error);
    void onRequestAborted(qint64 id, AbstractDownloadsUi::DownloadAbortReason reason);
    void onDownloadsFinished(QList<qint64> ids);
    void onDownloadsFailed(QList<qint64> ids);

private:
    bool isCurrent(qint64 id) const;
    void fail(const QString& text);

    const QUrl m_url;
    const QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    const QString m_uid;
    QPointer<AbstractUiNewDownloadsRequest> m_request;
    qint64 m_requestId = -1;
    bool m_building = false;
    bool m_connected = false;
};
