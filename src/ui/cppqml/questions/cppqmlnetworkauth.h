#pragma once

#include "app/qt/qtnetworkauthscope.h"

#include <QObject>
#include <QSet>
#include <QSharedPointer>

class CppQmlNetworkAuthRequest;
class QtAbstractTwoWayNetworkAuthRequestor;

// App.networkAuth: the network layer's credentials questions as request
// objects that QML fills in and answers one by one.
class CppQmlNetworkAuth : public QObject
{
    Q_OBJECT
public:
    CppQmlNetworkAuth(QSharedPointer<QtAbstractTwoWayNetworkAuthRequestor> requestor, QObject* parent = nullptr);

    Q_INVOKABLE bool hasPendingRequests() const;
    Q_INVOKABLE QObject* currentPendingRequest() const;

signals:
    void gotRequest(QObject* request);

public slots:
    void submit(QObject* request, bool cancel, bool remember);

private slots:
    void onAuthRequested(QtNetworkAuthScope scope);

private:
    const QSharedPointer<QtAbstractTwoWayNetworkAuthRequestor> m_requestor;
    QSet<CppQmlNetworkAuthRequest*> m_pending;
};
