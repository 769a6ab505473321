#pragma once

#include "app/qt/qtabstractnetworkauthrequestor.h"

// A requestor whose questions are answered from outside (the user interface
// of this process or one connected over IPC).
class QtAbstractTwoWayNetworkAuthRequestor : public QtAbstractNetworkAuthRequestor
{
    Q_OBJECT
public:
    explicit QtAbstractTwoWayNetworkAuthRequestor(QObject* parent = nullptr);
    ~QtAbstractTwoWayNetworkAuthRequestor() override;

public slots:
    // The answer to a question that authRequested asked.
    virtual void setAuth(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember) = 0;

signals:
    void authRequested(QtNetworkAuthScope scope);
};
