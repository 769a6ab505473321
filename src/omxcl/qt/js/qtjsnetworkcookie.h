#pragma once

#include <QDateTime>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

// One cookie of a page, for scripts.
class QtJsNetworkCookie : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString domain READ domain CONSTANT)
    Q_PROPERTY(bool isSecure READ isSecure CONSTANT)
    Q_PROPERTY(QDateTime expirationDate READ expirationDate CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString value READ value CONSTANT)
public:
    QtJsNetworkCookie(const QUrl& url, const QNetworkCookie& cookie, QObject* parent = nullptr);

    QString domain() const;
    bool isSecure() const { return m_cookie.isSecure(); }
    QDateTime expirationDate() const { return m_cookie.expirationDate(); }
    QString name() const { return QString::fromUtf8(m_cookie.name()); }
    QString value() const { return QString::fromUtf8(m_cookie.value()); }

private:
    const QUrl m_url;
    const QNetworkCookie m_cookie;
};
