#pragma once

#include "app/qt/qtsslhost.h"

#include <QObject>
#include <QSslCertificate>
#include <QStringList>
#include <QUrl>

class CppQmlSslCertificate;
class CppQmlSslHost;

// One open question about a certificate (cert set) or a host key (sslHost set).
class CppQmlIgnoreSslCertsErrorsRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList errorsStrings READ errorsStrings CONSTANT)
    Q_PROPERTY(QObject* cert READ cert CONSTANT)
    Q_PROPERTY(QObject* url READ url CONSTANT)
    Q_PROPERTY(QObject* sslHost READ sslHost CONSTANT)
public:
    // A certificate question.
    CppQmlIgnoreSslCertsErrorsRequest(const QUrl& url, const QSslCertificate& cert, const QStringList& errorsStrings,
                                      QObject* parent);
    // A host-key question.
    CppQmlIgnoreSslCertsErrorsRequest(const QtSslHost& host, QObject* parent);

    QStringList errorsStrings() const { return m_errorsStrings; }
    QObject* cert() const;
    // The question's URL as a URL object (null for a host-key question).
    QObject* url() const { return m_urlObject; }
    QObject* sslHost() const;

    const QUrl& questionUrl() const { return m_url; }
    const QSslCertificate& certificate() const { return m_certificate; }
    const QtSslHost& host() const { return m_host; }
    bool isCertificateQuestion() const { return m_cert != nullptr; }

private:
    const QUrl m_url;
    const QSslCertificate m_certificate;
    const QStringList m_errorsStrings;
    const QtSslHost m_host;
    CppQmlSslCertificate* m_cert = nullptr;
    QObject* m_urlObject = nullptr;
    CppQmlSslHost* m_sslHost = nullptr;
};
