#include "qt/js/qtjsabstractdownload.h"

#include "app/qt/abstracterrorserializedtext.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/requestslog/abstractdownloadsnetworkrequestslogger.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qt/network/cookiesfromtext.h"

namespace {
constexpr quint64 kScriptDownloadFlag = 0x200;
constexpr quint64 kHiddenDownloadFlag = 0x40000;
}

QtJsAbstractDownload::QtJsAbstractDownload(QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                           QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                                           const QString& moduleUid, bool markDownloads, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_requestsLogger(std::move(requestsLogger)),
      m_moduleUid(moduleUid), m_markDownloads(markDownloads)
{
}

QtJsAbstractDownload::~QtJsAbstractDownload()
{
    // The download goes with its QObject parent; nothing may reach us meanwhile.
    if (m_download)
        disconnect(m_download, nullptr, this, nullptr);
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
    m_headers.insert(name, value);
}

QString QtJsAbstractDownload::dataAsUtf8Text() const
{
    return m_download ? QString::fromUtf8(m_download->info().destination.data) : QString();
}

void QtJsAbstractDownload::start()
{
    if (m_download) {
        setError({}, {}, false, false);
        m_download->doCommand(AdcStart);
        return;
    }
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
    AbstractError error;
    std::unique_ptr<AbstractDownload> download = factory->createDownload(true, info, &error, m_moduleUid, -1, this);
    if (!download) {
        setErrorFromRecord(error, false, true);
        emit finished();
        return;
    }
    m_download = download.release();
    m_download->setParent(this);
    connect(m_download, &AbstractDownload::running, this, &QtJsAbstractDownload::onDownloadRunning);
    if (const auto logger = m_requestsLogger.toStrongRef())
        logger->registerDownload(m_download);
    setError({}, {}, false, false);
    m_download->doCommand(AdcStart);
}

void QtJsAbstractDownload::onDownloadRunning(bool isRunning)
{
    if (isRunning || !m_download)
        return;
    const AbstractDownloadPersistentInfo& info = m_download->info();
    if (info.lastError->isError())
        setErrorFromRecord(info.lastError, true, false);
    else if (info.isFinished())
        setError({}, {}, false, false);
    else
        setError(QStringLiteral("Internal error qtjsabstractdownload,248"), {}, false, true);
    if (!info.alternativeSource->rarelySet->cookies.isEmpty()) {
        const QString text = cookiesToText(info.alternativeSource->rarelySet->cookies, QLatin1Char('\n'));
        if (text != m_cookies) {
            m_cookies = text;
            emit cookiesChanged();
        }
    }
    emit finished();
}

void QtJsAbstractDownload::setError(const QString& text, const QString& serialized, bool isNetworkError,
                                    bool isInternalError)
{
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
