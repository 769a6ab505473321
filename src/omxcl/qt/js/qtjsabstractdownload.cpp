/*
 * Runs a script's fetch on the download factory's thread and brings the outcome back to the
 * script's object. The first start() that passes its checks copies the settings into a download
 * description and queues a job to a run object on that thread, which creates, registers and starts
 * the download. When the download stops, its results are copied and posted through a guard to
 * onRunEnded(), which stores them and then emits finished(). Later calls of start() only start the
 * same download again.
 */
#include "qt/js/qtjsabstractdownload.h"

#include "app/qt/abstracterrorserializedtext.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/requestslog/abstractdownloadsnetworkrequestslogger.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qt/network/cookiesfromtext.h"
#include "qt/js/qtjsguardedpost.h"

#include <QThread>

namespace {
// Set only when the object was built with markDownloads; the hidden flag goes on every download
// made here.
constexpr quint64 kScriptDownloadFlag = 0x200;
constexpr quint64 kHiddenDownloadFlag = 0x40000;

// The engine download's owner on the factory's thread.
class ScriptDownloadRun : public QObject
{
public:
    // Written and used only in jobs on the run's thread, and freed through the QObject parent link
    // to the run.
    AbstractDownload* download = nullptr;
};
} // namespace

QtJsAbstractDownload::QtJsAbstractDownload(QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                           QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                                           const QString& moduleUid, bool markDownloads, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_requestsLogger(std::move(requestsLogger)),
      m_moduleUid(moduleUid), m_markDownloads(markDownloads), m_toThis(std::make_shared<QtJsGuardedPost>(this))
{
}

QtJsAbstractDownload::~QtJsAbstractDownload()
{
    // Nothing the run posts reaches us now; the run and its download go on their own thread.
    m_toThis->clear();
    // The run belongs to another thread, so it is not deleted directly. Jobs queued earlier hold a
    // bare pointer to it and are handled before the deferred deletion.
    if (m_run)
        m_run->deleteLater();
}

void QtJsAbstractDownload::setUrl(const QUrl& url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
}

void QtJsAbstractDownload::setCookies(const QString& cookies)
{
    if (m_cookies == cookies)
        return;
    m_cookies = cookies;
    emit cookiesChanged();
}

void QtJsAbstractDownload::setPostData(const QByteArray& data)
{
    if (m_postData == data)
        return;
    m_postData = data;
    emit postDataChanged();
}

void QtJsAbstractDownload::setPostDataAsUtf8String(const QString& text)
{
    if (text == postDataAsUtf8String())
        return;
    setPostData(text.toUtf8());
}

void QtJsAbstractDownload::setCustomHeader(const QString& name, const QString& value)
{
    // A repeated name replaces the earlier value, but names differing only in case stay separate
    // entries. Headers set after the download was made are not passed on.
    m_headers.insert(name, value);
}

QString QtJsAbstractDownload::dataAsUtf8Text() const
{
    return QString::fromUtf8(m_data);
}

void QtJsAbstractDownload::start()
{
    // A run already exists, so url, cookies, headers and post data changed since then are not read
    // again.
    if (m_run) {
        setError({}, {}, false, false);
        auto* run = static_cast<ScriptDownloadRun*>(m_run);
        QMetaObject::invokeMethod(
            run, [run] {
                if (run->download)
                    run->download->doCommand(AdcStart);
            },
            Qt::AutoConnection);
        return;
    }
    // Here and with a missing factory, finished() is emitted before start() returns, so handlers
    // must be connected beforehand. No run is made, and a later call begins afresh.
    if (!m_url.isValid() || m_url.isEmpty()) {
        setError(QStringLiteral("Invalid url"), {}, false, false);
        emit finished();
        return;
    }
    const auto factory = m_factory.toStrongRef();
    if (!factory) {
        setError(QStringLiteral("Internal error qtjsabstractdownload,128"), {}, false, true);
        emit finished();
        return;
    }
    AbstractDownloadPersistentInfo info;
    info.flags |= kHiddenDownloadFlag;
    if (m_markDownloads)
        info.flags |= kScriptDownloadFlag;
    info.source.url = m_url;
    info.source.rarelySet.edit().cookies = cookiesFromText(m_cookies, QLatin1Char('\n'));
    info.source.rarelySet.edit().postData = m_postData;
    if (!m_headers.isEmpty()) {
        QVariantHash headers;
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            headers.insert(it.key(), it.value());
        info.source.rarelySet.edit().customData.insert(QStringLiteral("headers"), headers);
    }
    setError({}, {}, false, false);

    auto* run = new ScriptDownloadRun;
    // The run has no parent because Qt refuses to move an object with a parent to another thread.
    run->moveToThread(factory->thread());
    m_run = run;
    // Made, watched and read on the factory's thread; only the outcome crosses back.
    QMetaObject::invokeMethod(
        run,
        [run, factory = m_factory, logger = m_requestsLogger, moduleUid = m_moduleUid, info, toThis = m_toThis,
         self = this] {
            AbstractError error;
            // The job holds only a weak pointer while queued, so the factory may be gone by now
            // and has to be looked up again.
            const auto strong = factory.toStrongRef();
            std::unique_ptr<AbstractDownload> download =
                strong ? strong->createDownload(true, info, &error, moduleUid, -1, run) : nullptr;
            if (!download) {
                toThis->post([self, error] { self->onRunEnded(false, error, false, {}, {}); });
                return;
            }
            run->download = download.release();
            run->download->setParent(run);
            connect(run->download, &AbstractDownload::running, run, [run, toThis, self](bool isRunning) {
                if (isRunning)
                    return;
                const AbstractDownloadPersistentInfo& done = run->download->info();
                const AbstractError lastError = done.lastError;
                // Empty text means no cookies came back, and onRunEnded() then leaves the script's
                // own cookies alone.
                const QString cookies = done.alternativeSource->rarelySet->cookies.isEmpty()
                                            ? QString()
                                            : cookiesToText(done.alternativeSource->rarelySet->cookies,
                                                            QLatin1Char('\n'));
                // The info belongs to this thread's download, so the values are copied before they
                // cross over. The bare self pointer is used only in jobs posted through the guard,
                // which the destructor clears.
                toThis->post([self, error = lastError, finished = done.isFinished(), cookies,
                              data = done.destination.data] { self->onRunEnded(true, error, finished, cookies, data); });
            });
            if (const auto requests = logger.toStrongRef())
                requests->registerDownload(run->download);
            // Comes last, so the running handler and the requests logger are in place before the
            // download begins.
            run->download->doCommand(AdcStart);
        },
        Qt::AutoConnection);
}

void QtJsAbstractDownload::onRunEnded(bool created, const AbstractError& error, bool isFinished,
                                      const QString& cookies, const QByteArray& data)
{
    if (!created) {
        setErrorFromRecord(error, false, true);
        emit finished();
        return;
    }
    // Stored even when the download ended with an error. An error outranks the finished state; a
    // download that stopped with neither is reported as an internal error.
    m_data = data;
    if (error.isError())
        setErrorFromRecord(error, true, false);
    else if (isFinished)
        setError({}, {}, false, false);
    else
        setError(QStringLiteral("Internal error qtjsabstractdownload,248"), {}, false, true);
    if (!cookies.isEmpty() && cookies != m_cookies) {
        m_cookies = cookies;
        emit cookiesChanged();
    }
    // Emitted after data, error and cookies are set, so a handler reads the complete outcome.
    emit finished();
}

void QtJsAbstractDownload::setError(const QString& text, const QString& serialized, bool isNetworkError,
                                    bool isInternalError)
{
    // The four values share one signal, so they are compared and replaced together; an identical
    // result stays silent.
    if (text == m_error && serialized == m_serializedError && isNetworkError == m_isNetworkError &&
        isInternalError == m_isInternalError)
        return;
    m_error = text;
    m_serializedError = serialized;
    m_isNetworkError = isNetworkError;
    m_isInternalError = isInternalError;
    emit errorChanged();
}

void QtJsAbstractDownload::setErrorFromRecord(const AbstractError& error, bool isNetworkError, bool isInternalError)
{
    const QString text = error.isError() ? QtAbstractErrorToString().toString(error, false) : QString();
    setError(text, serializedErrorText(error), isNetworkError, isInternalError);
}
