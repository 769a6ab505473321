/*
 * Declares the script-facing object for one in-memory fetch. A script sets the url, cookies,
 * headers and post data, calls start(), and reads the data or the error properties once finished()
 * arrives. The properties belong to the script's thread, while the run object behind m_run does
 * its work on the factory's thread.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWeakPointer>
#include <memory>

// Forward declarations are enough, as the class holds these types only through pointers;
// shared_ptr fixes its deleter when the guard is created.
class AbstractDownload;
class AbstractDownloadsNetworkRequestsLogger;
class AbstractDownloadsSimpleFactory;
class QtJsGuardedPost;

// One fetch into memory for a script, through a hidden engine download that
// never reaches the downloads manager. The download runs on the factory's
// thread; the script's thread hears of its end by a queued call.
class QtJsAbstractDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString cookies READ cookies WRITE setCookies NOTIFY cookiesChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString serializedError READ serializedError NOTIFY errorChanged)
    Q_PROPERTY(bool isNetworkError READ isNetworkError NOTIFY errorChanged)
    Q_PROPERTY(bool isInternalError READ isInternalError NOTIFY errorChanged)
    Q_PROPERTY(QByteArray postData READ postData WRITE setPostData NOTIFY postDataChanged)
    Q_PROPERTY(QString postDataAsUtf8String READ postDataAsUtf8String WRITE setPostDataAsUtf8String NOTIFY postDataChanged)
public:
    QtJsAbstractDownload(QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                         QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger, const QString& moduleUid,
                         bool markDownloads, QObject* parent = nullptr);
    ~QtJsAbstractDownload() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    QString cookies() const { return m_cookies; }
    void setCookies(const QString& cookies);
    QString error() const { return m_error; }
    QString serializedError() const { return m_serializedError; }
    // True only for an error reported by a download that was created. A missing factory, a failed
    // creation or an end without result sets isInternalError instead, and an invalid url sets
    // neither, only the error text.
    bool isNetworkError() const { return m_isNetworkError; }
    bool isInternalError() const { return m_isInternalError; }
    QByteArray postData() const { return m_postData; }
    void setPostData(const QByteArray& data);
    // Bytes that are not valid UTF-8 come out as replacement characters, so binary data should be
    // read through postData.
    QString postDataAsUtf8String() const { return QString::fromUtf8(m_postData); }
    void setPostDataAsUtf8String(const QString& text);

    Q_INVOKABLE void setCustomHeader(const QString& name, const QString& value);
    Q_INVOKABLE QString dataAsUtf8Text() const;

signals:
    void urlChanged();
    void cookiesChanged();
    void postDataChanged();
    void errorChanged();
    // Signals failure as well as success, so handlers have to look at error.
    void finished();

public slots:
    void start();

private:
    void setError(const QString& text, const QString& serialized, bool isNetworkError, bool isInternalError);
    void setErrorFromRecord(const AbstractError& error, bool isNetworkError, bool isInternalError);
    void onRunEnded(bool created, const AbstractError& error, bool isFinished, const QString& cookies,
                    const QByteArray& data);

    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> m_requestsLogger;
    const QString m_moduleUid;
    const bool m_markDownloads;
    QUrl m_url;
    QString m_cookies;
    // Copied into the download description once, when the run is made.
    QHash<QString, QString> m_headers;
    QByteArray m_postData;
    // Lives on the factory's thread (the downloads' one) and owns the engine download there.
    QObject* m_run = nullptr;
    // Shared with the jobs on the other thread, so the guard can outlive this object; the
    // destructor clears it first.
    std::shared_ptr<QtJsGuardedPost> m_toThis;
    // Replaced whenever a created download stops; a failed creation leaves it as it was.
    QByteArray m_data;
    QString m_error;
    QString m_serializedError;
    bool m_isNetworkError = false;
    bool m_isInternalError = false;
};
