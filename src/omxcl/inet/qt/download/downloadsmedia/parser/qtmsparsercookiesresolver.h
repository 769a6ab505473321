#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>
#include <QWeakPointer>

class AbstractNetworkCookiesProvider;
class QTimer;

// The cookies of a page before it is parsed: the download's own, or the
// provider's answer within a time limit; always exactly one ready per resolve.
class QtMsParserCookiesResolver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kQueryTimeLimitMs = 160000;

    // timer, when given, is the one the resolver starts (tests drive it); it is reparented.
    explicit QtMsParserCookiesResolver(QWeakPointer<AbstractNetworkCookiesProvider> provider,
                                       QObject* parent = nullptr, QTimer* timer = nullptr);

    void resolve(const QUrl& url, const QList<QNetworkCookie>& cookies, bool queryProvider);
    void cancel();

signals:
    void ready(QUrl url, QList<QNetworkCookie> cookies);

private slots:
    void onCookiesForUrl(QUrl url, QList<QNetworkCookie> cookies, QString source, AbstractError error);
    void onProviderUnavailable();

private:
    void deliver(const QList<QNetworkCookie>& cookies);
    void disconnectProvider();

    QWeakPointer<AbstractNetworkCookiesProvider> m_provider;
    QTimer* m_timer;
    QUrl m_url;
    bool m_waiting = false;
};
