#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

// Supplies the cookies a web browser holds for a URL. An answer carries no
// query id: it is matched to its query by the URL.
class AbstractNetworkCookiesProvider : public QObject
{
    Q_OBJECT
public:
    explicit AbstractNetworkCookiesProvider(QObject* parent = nullptr);
    ~AbstractNetworkCookiesProvider() override;

public slots:
    virtual void queryForUrl(const QUrl& url) = 0;

signals:
    // cookies is empty on failure; source names where they came from.
    void cookiesForUrl(QUrl url, QList<QNetworkCookie> cookies, QString source, AbstractError error);
};
