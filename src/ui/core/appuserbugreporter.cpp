/*
 * Sends a user's report, with packed logs if wanted, as a multipart form posted by a download
 * object. send() moves to the object's own thread, marks the run and stores the texts; for logs, a
 * task fills a buffer that onArchiveTaskFinished() picks up. continueSending() then builds the
 * form and starts the download, and onDownloadRunning() ends the run with the download's error. A
 * call made during a run is dropped.
 */
#include "appuserbugreporter.h"

#include "appserverqueryhelper.h"
#include "appservicesaddress.h"
#include "appservicefilesarchiver.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/file/qtthreadtasksperformer.h"
#include "qt/misc/qtappconfigbase.h"
#include "qtapplogstream.h"

#include <QBuffer>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>
#include <QVariantHash>

const char* const AppUserBugReporter::ReportPath = "vlt6/bug_report/";

AppUserBugReporter::AppUserBugReporter(QWeakPointer<QtAppConfigBase> config,
                                       QWeakPointer<QtFileOpsThreadsManager> fileOpsThreads,
                                       QWeakPointer<AppServerQueryHelper> serverQueryHelper,
                                       QWeakPointer<AbstractDownloadsModulesTools> modulesTools, QObject* parent)
    : QtRunningObjectWithResult(parent),
      m_config(std::move(config)),
      m_fileOpsThreads(std::move(fileOpsThreads)),
      m_serverQueryHelper(std::move(serverQueryHelper)),
      m_modulesTools(std::move(modulesTools))
{
}

AppUserBugReporter::~AppUserBugReporter() = default;

// Draws 16 random bytes, written as 32 hex digits, until the boundary occurs in no part's data; a
// clash would end that part too early for the receiver.
QByteArray AppUserBugReporter::makeBoundary(const QList<FormPart>& parts)
{
    for (;;) {
        quint64 random[2];
        QRandomGenerator::system()->fillRange(random);
        const QByteArray boundary =
            "---------------------------" + QByteArray(reinterpret_cast<const char*>(random), sizeof(random)).toHex();
        bool clashes = false;
        for (const FormPart& part : parts)
            clashes = clashes || part.data.contains(boundary);
        if (!clashes)
            return boundary;
    }
}

// Adds the form's header and body to info, or leaves info as it was if there are no parts. With
// boundary B, a part "title" holding "Hi" becomes --B, the Content-Disposition line, an empty line
// and Hi; --B-- closes the form. Lines end in CRLF.
void AppUserBugReporter::encodeFormParts(const QList<FormPart>& parts, const QByteArray& boundary,
                                         AbstractDownloadPersistentInfo& info)
{
    if (parts.isEmpty())
        return;
    QVariantHash headers{{QStringLiteral("Content-Type"),
                          QStringLiteral("multipart/form-data; boundary=%1").arg(QString::fromLatin1(boundary))}};
    info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), headers);
    QByteArray body;
    for (const FormPart& part : parts) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + part.name.toUtf8() + '"';
        if (!part.fileName.isEmpty())
            body += "; filename=\"" + part.fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream";
        body += "\r\n\r\n" + part.data + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    info.source.rarelySet.edit().postData = body;
}

void AppUserBugReporter::fail(const AbstractError& error)
{
    // The error is set before running is cleared, so that code reacting to the end of the run can
    // read it.
    OMX_LOG_DEFAULT << "[AppUserBugReporter]: the report is not sent: " << error;
    setError(error);
    setRunning(false);
}

void AppUserBugReporter::send(QString title, QString description, QString name, QString email, bool sendLogs)
{
    // The state below is used on the object's own thread, so a call from elsewhere is queued
    // there. It is made by name: the name and argument types must match the declaration of send().
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "send", Qt::QueuedConnection, Q_ARG(QString, title),
                                  Q_ARG(QString, description), Q_ARG(QString, name), Q_ARG(QString, email),
                                  Q_ARG(bool, sendLogs));
        return;
    }
    if (isRunning())
        return;
    setError(AbstractError());
    if (!setRunning(true))
        return;
    // Kept in members because packing the logs ends in a later call.
    m_title = title;
    m_description = description;
    m_name = name;
    m_email = email;
    if (!sendLogs)
        return continueSending(QByteArray());

    const auto config = m_config.lock();
    const auto fileOps = m_fileOpsThreads.lock();
    if (!config || !fileOps)
        return fail(genericError(2, OMX_SOURCE));
    QtThreadTasksPerformer* performer = fileOps->tasksPerformer(QString());
    // The id is stored and the signal connected before the task is handed over, so that its result
    // cannot be missed.
    m_archiveTaskId = performer->nextTaskId();
    connect(performer, &QtThreadTasksPerformer::finished, this, &AppUserBugReporter::onArchiveTaskFinished,
            Qt::QueuedConnection);
    // The task keeps the config alive while it packs. The buffer it returns belongs to
    // onArchiveTaskFinished(); null means that packing failed.
    performer->performTask(m_archiveTaskId, [config]() -> void* {
        auto* buffer = new QBuffer();
        buffer->open(QIODevice::WriteOnly);
        AppServiceFilesArchiver archiver(config);
        if (archiver.archive(buffer, true))
            return buffer;
        delete buffer;
        return nullptr;
    });
}

void AppUserBugReporter::onArchiveTaskFinished(qint64 id, void* result)
{
    // The performer reports every task of its thread; only ours carries a buffer for us.
    if (id != m_archiveTaskId || !isRunning())
        return;
    // send() connects anew for each report with logs; without this, connections would pile up and
    // results arrive more than once.
    if (auto* performer = qobject_cast<QtThreadTasksPerformer*>(sender()))
        disconnect(performer, &QtThreadTasksPerformer::finished, this, &AppUserBugReporter::onArchiveTaskFinished);
    m_archiveTaskId = -1;
    auto* buffer = static_cast<QBuffer*>(result);
    // Logs that were asked for but could not be packed stop the report; it is not sent without
    // them.
    if (!buffer)
        return fail(genericError(1, OMX_SOURCE));
    const QByteArray logs = buffer->data();
    delete buffer;
    continueSending(logs);
}

void AppUserBugReporter::continueSending(QByteArray logs)
{
    const auto tools = m_modulesTools.lock();
    const auto queryHelper = m_serverQueryHelper.lock();
    if (!tools || !queryHelper)
        return fail(genericError(2, OMX_SOURCE));
    // Without the web module there is nothing to send the report with.
    AbstractDownload* download = tools->createDownload(0, QStringLiteral("downloadsweb"), this).release();
    // release() gave up the smart pointer's ownership; onDownloadRunning() disposes of the
    // download.
    if (!download)
        return fail(genericError(2, OMX_SOURCE));

    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain = QStringList{QStringLiteral("AppUserBugReporter")};
    QUrl url = AppServicesAddress::url(QString::fromLatin1(ReportPath));
    AppServicesAddress::appendQuery(url, queryHelper->commonQuery(AppServerQueryHelper::QueryPartAll));
    info.source.url = url;

    QList<FormPart> parts{
        {QStringLiteral("title"), {}, m_title.toUtf8()},
        {QStringLiteral("description"), {}, m_description.toUtf8()},
        {QStringLiteral("name"), {}, m_name.toUtf8()},
        {QStringLiteral("email"), {}, m_email.toUtf8()},
    };
    if (!logs.isEmpty())
        parts.append({QStringLiteral("logs"), QStringLiteral("logs.zip"), logs});
    encodeFormParts(parts, makeBoundary(parts), info);
    OMX_ASSERT(download->setInfo(info));
    // Connected before the start, so that even a download that ends at once is noticed.
    connect(download, &AbstractDownload::running, this, &AppUserBugReporter::onDownloadRunning);
    OMX_LOG_DEFAULT << "[AppUserBugReporter]: sending a report of " << parts.size() << " parts";
    download->doCommand(AdcStart);
}

void AppUserBugReporter::onDownloadRunning(bool isRunning)
{
    // Only the change to stopped matters. The parameter hides the method of the same name, hence
    // this-> below.
    if (isRunning)
        return;
    auto* download = qobject_cast<AbstractDownload*>(sender());
    if (!download || !this->isRunning())
        return;
    disconnect(download, &AbstractDownload::running, this, &AppUserBugReporter::onDownloadRunning);
    const AbstractError error = download->lastError();
    // Deletion is deferred because this slot handles a signal of the download itself; the error
    // was copied beforehand.
    download->deleteLater();
    OMX_LOG_DEFAULT << "[AppUserBugReporter]: report sent: " << error;
    setError(error);
    setRunning(false);
}
