/*
 * Sends a browser task's downloads to the main program as one request job and reports the outcome
 * under the task's id. createDownloads checks that a job can be sent, turns the downloads with a
 * valid URL into records, notes the job id in m_waitingJobs and hands the job over. When the
 * client's processor signals an end, onFinished finds the task id in that table, removes the entry
 * and emits finished from the event loop. The table is the only link between the two halves, so it
 * must be filled before the job goes out.
 */
#include "wbeincomingdownloadsprocessor.h"

#include <QUrl>

#include "app/appclientmodule.h"
#include "appremotefrontendclientmodule.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/abstractincomingdownloadsprocessor.h"
#include "messages/omxvltbhipcdownloadinfo.h"
#include "qt/misc/urlschemes.h"

namespace {

QString wbeText(const std::string& text)
{
    // The size is passed along, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QUrl wbeUrl(const std::string& text)
{
    // Tolerant mode mends small faults, such as a bare space, instead of giving an invalid URL.
    return QUrl(wbeText(text), QUrl::TolerantMode);
}

} // namespace

WbeIncomingDownloadsProcessor::WbeIncomingDownloadsProcessor(int browserKind,
                                                             QSharedPointer<AppClientModule> clientModule,
                                                             QObject* parent)
    : QObject(parent), m_browserKind(browserKind), m_clientModule(std::move(clientModule))
{
    qRegisterMetaType<AbstractDownloadAbortReason>("AbstractDownloadAbortReason");
    if (const auto processor = clientProcessor()) {
        // The signal's last flag is not passed on. With this as the context object, the connection
        // ends when the processor is destroyed.
        connect(processor.data(), &AbstractIncomingDownloadsProcessor::finished, this,
                [this](qlonglong id, bool added, bool aborted, AbstractDownloadAbortReason reason, QString error,
                       bool) { onFinished(id, added, aborted, reason, error); });
    }
}

QSharedPointer<AbstractIncomingDownloadsProcessor> WbeIncomingDownloadsProcessor::clientProcessor() const
{
    // Null as soon as one link is missing: the client module, its frontend client or the processor
    // in it.
    const auto client = m_clientModule ? m_clientModule->frontendClient() : nullptr;
    return client ? client->m_parts.incomingDownloads : nullptr;
}

QList<QNetworkCookie> WbeIncomingDownloadsProcessor::parseCookies(const QByteArray& text)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray& rawPart : text.split(';')) {
        // Skips the empty parts that ";;" or a closing ";" leave. A part of blanks only is not
        // empty here; it has no "=" and ends the reading below.
        if (rawPart.isEmpty())
            continue;
        const QByteArray part = rawPart.trimmed();
        const qsizetype eq = part.indexOf('=');
        // The text is not a cookie list past this: what follows is dropped.
        if (eq < 0)
            break;
        // Split at the first "=", so "k=a=b" gives the name "k" and the value "a=b".
        cookies.append(QNetworkCookie(part.left(eq), part.mid(eq + 1)));
    }
    return cookies;
}

QSharedPointer<AbstractDownloadPersistentInfo>
WbeIncomingDownloadsProcessor::makeDownloadInfo(const omxVltBhIpcDownloadInfo& download) const
{
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = wbeUrl(download.url);
    // The document's address is preferred as the web page; the referrer stands in only when there
    // is none.
    if (!download.documentUrl.empty())
        info->source.webPageUrl = wbeUrl(download.documentUrl);
    else if (!download.httpReferer.empty())
        info->source.webPageUrl = wbeUrl(download.httpReferer);
    if (!download.httpReferer.empty())
        info->source.referer = wbeText(download.httpReferer);
    else
        info->source.flags |= 1;
    if (!download.httpCookies.empty())
        info->source.rarelySet.edit().cookies = parseCookies(QByteArray::fromStdString(download.httpCookies));
    if (!download.httpPostData.empty())
        info->source.rarelySet.edit().postData = QByteArray::fromStdString(download.httpPostData);
    info->rarelySet.edit().userAgent = wbeText(download.userAgent);
    info->webBrowser = m_browserKind;
    if (!download.suggestedName.empty()) {
        // Title and extension both come from the file name, so a dot in a
        // folder part ("dir.d/file") never makes an extension ("d/file").
        // The final builder sanitises both.
        const QString name = fileNamePart(wbeText(download.suggestedName));
        const qsizetype dot = name.lastIndexOf(u'.');
        // "a.tar.gz" gives the title "a.tar" and the extension "gz". In ".profile" the only dot is
        // at 0, so the whole name is the title and the extension stays empty.
        info->rarelySet.edit().preferredFileTitle = dot > 0 ? name.left(dot) : name;
        info->rarelySet.edit().preferredFileExt = dot > 0 ? name.mid(dot + 1) : QString();
    }
    info->createdBy = 1;
    return info;
}

WbeIncomingDownloadsProcessor::Submission WbeIncomingDownloadsProcessor::createDownloads(
    const QString& taskId, const std::vector<std::shared_ptr<omxVltBhIpcDownloadInfo>>& downloads)
{
    const bool connected = m_clientModule && m_clientModule->isServerConnected();
    const auto processor = clientProcessor();
    // A client that is not connected is still accepted as long as the application is installed.
    // Without a client module or a processor nothing can be sent.
    if ((!connected && (!m_clientModule || m_clientModule->isAppNotInstalled())) || !processor) {
        return {0, QStringLiteral("app_not_installed")};
    }
    AbstractNewDownloadsRequestJob job = processor->createJob();
    job.request.source = 1;
    job.request.sourceWebBrowser = m_browserKind;
    for (const auto& download : downloads) {
        // A null entry or a bad URL is left out without an error: of three downloads with one bad
        // URL, two are sent. Only when none remains does the call fail.
        if (!download || !isValidAbsoluteUrl(wbeUrl(download->url)))
            continue;
        job.request.downloads.append(makeDownloadInfo(*download));
    }
    if (job.request.downloads.isEmpty()) {
        return {0, QStringLiteral("invalid_parameter")};
    }
    // Sized after the filtering above, so that there is one set bit for each download really in
    // the job.
    job.request.selectedDownloads = QBitArray(job.request.downloads.size(), true);
    for (const auto& info : job.request.downloads) {
        if (info->createdBy == 0)
            info->createdBy = 1;
    }
    // Must come before process(): an outcome signalled during that call would otherwise find no
    // entry and be lost.
    m_waitingJobs.insert(job.id, taskId);
    processor->process(job);
    return {job.id, QString()};
}

void WbeIncomingDownloadsProcessor::onFinished(qlonglong id, bool added, bool aborted,
                                               AbstractDownloadAbortReason abortReason, QString error)
{
    // An id that createDownloads did not note, or one already reported, has no entry and is
    // ignored, so each noted job is reported at most once.
    const auto it = m_waitingJobs.find(id);
    if (it == m_waitingJobs.end())
        return;
    // Copied before the erase, which makes the iterator invalid.
    const QString taskId = it.value();
    m_waitingJobs.erase(it);
    // Queued: an outcome told while the job is being sent must not overtake
    // the caller's return from createDownloads.
    QMetaObject::invokeMethod(
        this, [=, this] { emit finished(id, taskId, added, aborted, abortReason, error); }, Qt::QueuedConnection);
}
