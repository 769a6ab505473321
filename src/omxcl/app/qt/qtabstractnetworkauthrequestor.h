/*
 * Separates the question from the answer: requestAuth returns nothing, and the result arrives
 * later as a signal.
 */
#pragma once

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"

#include <QList>
#include <QObject>

// Asks for credentials; the answer comes as authRequestFinished.
class QtAbstractNetworkAuthRequestor : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractNetworkAuthRequestor(QObject* parent = nullptr);
    ~QtAbstractNetworkAuthRequestor() override;

    virtual bool hasPendingRequests() = 0;
    // In no particular order.
    virtual QList<QtNetworkAuthScope> pendingRequests() = 0;

public slots:
    virtual void requestAuth(QtNetworkAuthScope scope) = 0;

signals:
    // Several requests can be pending, so a receiver finds its own answer by the scope.
    void authRequestFinished(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember);
};
