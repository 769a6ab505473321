#pragma once

#include <QSet>
#include <QSharedPointer>

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "qtabstractlxipcpart.h"

class QtTwoWayNetworkAuthRequestor;

// "networkAuthRequestor", the same on both ends: a credentials question
// opened on one end is opened on the other, and its answer comes back.
// Questions are matched by scope.
class LxIpcTwoWayNetworkAuthRequestor : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcTwoWayNetworkAuthRequestor(QSharedPointer<QtTwoWayNetworkAuthRequestor> requestor,
                                    QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onAuthRequested(QtNetworkAuthScope scope);
    void onAuthRequestFinished(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember);

private:
    QSharedPointer<QtTwoWayNetworkAuthRequestor> m_requestor;
    // Asked of the peer, answer not back yet.
    QSet<QtNetworkAuthScope> m_forwarded;
    // Asked by the peer and opened here, not answered yet.
    QSet<QtNetworkAuthScope> m_received;
};
