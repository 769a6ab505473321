/*
 * Holds the state of a single page parse and leaves the meaning of the answer to subclasses
 * through readParseResult. The request's arguments are kept as members because the engine may come
 * only after parse has returned.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class QtMsJsEngineHost;
class QtMsJsEngineManager;

// One parse of one page address by a plug-in's script; reports once.
class QtMsAbstractParser : public QObject
{
    Q_OBJECT
public:
    QUrl url() const { return m_url; }

public slots:
    virtual void parse(const QUrl& url, const QList<QNetworkCookie>& cookies, int webBrowser,
                       const QString& userAgent, bool interactive);
    virtual void abort();

signals:
    void finished(AbstractError error, bool isParseError, QString errorReportData);

protected:
    QtMsAbstractParser(bool isBatch, QSharedPointer<QtMsJsEngineManager> manager, QObject* parent);
    // Called only for an answer without an error; a non-zero code returned here becomes the
    // parse's error.
    virtual AbstractError readParseResult(const QString& json) = 0;

private slots:
    void onJsEngine(QSharedPointer<QtMsJsEngineHost> jsEngine, AbstractError error);
    void onParseMsPageFinished(int requestId, QString json, QString errorReportData, AbstractError error,
                               bool isParseError);

private:
    const bool m_isBatch;
    QSharedPointer<QtMsJsEngineManager> m_manager;
    QUrl m_url;
    QList<QNetworkCookie> m_cookies;
    int m_webBrowser = -1;
    QString m_userAgent;
    bool m_interactive = false;
    // Null until the manager delivers; held from then on, so the engine outlives the request.
    QSharedPointer<QtMsJsEngineHost> m_engine;
    int m_requestId = -1;
};
