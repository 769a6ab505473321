#pragma once

#include "app/qt/qtrunningobjectwithresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWeakPointer>

struct AbstractDownloadPersistentInfo;
class AbstractDownloadsModulesTools;
class AppServerQueryHelper;
class QtAppConfigBase;
class QtFileOpsThreadsManager;

// Sends the problem report the user writes (title, description, name,
// e-mail and, if agreed, the logs as a ZIP archive) to the maker's
// bug-report service: a multipart form POSTed by a hidden "downloadsweb"
// download, so the program's own network settings and proxies apply. One
// report at a time; the result is the upload's error.
class AppUserBugReporter : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    struct FormPart
    {
        QString name;
        QString fileName; // empty for a plain field
        QByteArray data;
    };

    static const char* const ReportPath;

    AppUserBugReporter(QWeakPointer<QtAppConfigBase> config, QWeakPointer<QtFileOpsThreadsManager> fileOpsThreads,
                       QWeakPointer<AppServerQueryHelper> serverQueryHelper,
                       QWeakPointer<AbstractDownloadsModulesTools> modulesTools, QObject* parent = nullptr);
    ~AppUserBugReporter() override;

    // A new random boundary for each report: a fixed one could occur in the logs.
    static QByteArray makeBoundary(const QList<FormPart>& parts);
    static void encodeFormParts(const QList<FormPart>& parts, const QByteArray& boundary,
                                AbstractDownloadPersistentInfo& info);

    qint64 archiveTaskId() const { return m_archiveTaskId; }

public slots:
    void send(QString title, QString description, QString name, QString email, bool sendLogs);
    void continueSending(QByteArray logs);
    void onArchiveTaskFinished(qint64 id, void* result);
    void onDownloadRunning(bool isRunning);

private:
    void fail(const AbstractError& error);

    QWeakPointer<QtAppConfigBase> m_config;
    QWeakPointer<QtFileOpsThreadsManager> m_fileOpsThreads;
    QWeakPointer<AppServerQueryHelper> m_serverQueryHelper;
    QWeakPointer<AbstractDownloadsModulesTools> m_modulesTools;
    qint64 m_archiveTaskId = -1;
    QString m_title;
    QString m_description;
    QString m_name;
    QString m_email;
};
