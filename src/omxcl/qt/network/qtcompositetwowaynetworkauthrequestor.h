#pragma once

#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"

#include <QMap>
#include <QPointer>

// One set of questions for one user interface out of several requestors (the
// local engine's and a remote one's); an answer goes to every requestor that
// asked for its scope.
class QtCompositeTwoWayNetworkAuthRequestor : public QtAbstractTwoWayNetworkAuthRequestor
{
    Q_OBJECT
public:
    explicit QtCompositeTwoWayNetworkAuthRequestor(QObject* parent = nullptr);

    void addRequestor(QPointer<QtAbstractTwoWayNetworkAuthRequestor> requestor);

    bool hasPendingRequests() override;
    QList<QtNetworkAuthScope> pendingRequests() override;

public slots:
    // The composite only relays its requestors' questions.
    void requestAuth(QtNetworkAuthScope scope) override;
    // May be called from any thread; the answer is handled in ours.
    void setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember) override;

private slots:
    void onAuthRequested(QtNetworkAuthScope scope);

private:
    QMap<QtNetworkAuthScope, QList<QPointer<QtAbstractTwoWayNetworkAuthRequestor>>> m_requests;
};
