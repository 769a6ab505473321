#pragma once

#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"

#include <QMutex>
#include <QSet>

// Asks once per scope, however many requests wait for it; all of them take
// the one answer. The pending scopes may be read from any thread.
class QtTwoWayNetworkAuthRequestor : public QtAbstractTwoWayNetworkAuthRequestor
{
    Q_OBJECT
public:
    explicit QtTwoWayNetworkAuthRequestor(QObject* parent = nullptr);

    bool hasPendingRequests() override;
    QList<QtNetworkAuthScope> pendingRequests() override;

public slots:
    void requestAuth(QtNetworkAuthScope scope) override;
    // May be called from any thread; the answer is handled in ours.
    void setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember) override;

private:
    mutable QMutex m_mutex;
    QSet<QtNetworkAuthScope> m_pending;
};
