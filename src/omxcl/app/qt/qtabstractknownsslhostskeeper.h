#pragma once

#include "app/qt/qtsslhost.h"

#include <QObject>

// The TLS hosts whose key the user accepted although their certificate is not trusted.
class QtAbstractKnownSslHostsKeeper : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractKnownSslHostsKeeper(QObject* parent = nullptr);
    ~QtAbstractKnownSslHostsKeeper() override;

    // True when the key held for the host's host and port equals the host's key.
    virtual bool isKnownHost(const QtSslHost& host) = 0;

public slots:
    // Replaces a key held before for the same host and port.
    virtual void addHost(QtSslHost host) = 0;
    // Only the host and port are looked at.
    virtual void removeHost(QtSslHost host) = 0;
};
