#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <functional>

#include "inet/qt/download/abstractdownloadabortreason.h"

class AbstractDownloadsInfosKeeper;
class AbstractIncomingDownloadsProcessor;
class AbstractUiDownloadBuildAndAdd;
class QtAppAbstractSettingsManager;
class QtAppSystemNotificationsManager;
class SmartDownloadsTracker;

// System notifications about downloads added without the dialog, finished or
// failed, and silent browser requests that failed; a click on a finished or
// failed one asks to highlight its downloads.
class AppDownloadsNotifications : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        QSharedPointer<QtAppSystemNotificationsManager> notifications;
        QSharedPointer<QtAppAbstractSettingsManager> settings;
        QSharedPointer<AbstractDownloadsInfosKeeper> infos;
        SmartDownloadsTracker* tracker = nullptr;
        AbstractUiDownloadBuildAndAdd* buildAndAdd = nullptr;
        AbstractIncomingDownloadsProcessor* incoming = nullptr;
    };

    explicit AppDownloadsNotifications(const Sources& sources, QObject* parent = nullptr);

signals:
    void highlightDownloads(QList<qint64> ids);

public slots:
    void onDownloadsFinished(QList<qint64> ids);
    void onDownloadsFailed(QList<qint64> ids);
    void onDownloadAdded(qint64 id, bool silentMode);
    void onNotificationClicked(uint id);
    void onNotificationClosed(uint id);
    void onFinishedProcessingIncomingDownload(qint64 id, bool added, bool aborted,
                                              AbstractDownloadAbortReason abortReason, QString error, bool isSilent);

private:
    void onDownloadsFinishedOrFailed(const QList<qint64>& ids, bool finished);
    bool isOn(int setting) const;
    // Empty text: the download has no record any more.
    QString titleOf(qint64 id) const;
    void show(quint32 id, const QString& title, const QString& text);

    Sources m_sources;
    QHash<quint32, QList<qint64>> m_notifiedIds;
};
