#pragma once

#include "app/qt/qtsslhost.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>

class CppQmlIgnoreSslCertsErrorsRequest;
class QtAbstractIgnoreSslCertificateErrorsRequestor;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;

// App.ignoreSslCertsErrs: the certificate and host-key questions of the
// network layer as request objects, answered one by one from QML.
class CppQmlIgnoreSslCertsErrors : public QObject
{
    Q_OBJECT
public:
    CppQmlIgnoreSslCertsErrors(QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> requestor,
                               QObject* parent = nullptr);
    // The frontend keeps its requestor as the abstract type; one that is not
    // two-way asks QML nothing.
    static QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> twoWay(
        const QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor>& requestor);

    Q_INVOKABLE bool hasPendingRequests() const;
    Q_INVOKABLE QObject* currentPendingRequest() const;

signals:
    void gotRequest(QObject* request);

public slots:
    void submit(QObject* request, bool result);

private slots:
    void onIgnoreRequested(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                           QStringList errorsStrings);
    void onAddKnownHostRequested(QtSslHost host);

private:
    void addRequest(CppQmlIgnoreSslCertsErrorsRequest* request);

    const QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_requestor;
    QSet<CppQmlIgnoreSslCertsErrorsRequest*> m_pending;
};
