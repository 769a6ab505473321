#pragma once

#include "app/qt/qtsslhost.h"

#include <QObject>

// What QML shows of a host key that is not known yet.
class CppQmlSslHost : public QObject
{
    Q_OBJECT
public:
    CppQmlSslHost(const QtSslHost& host, QObject* parent = nullptr);

    Q_INVOKABLE QString hostAndPort() const;
    Q_INVOKABLE QString algorithm() const;
    Q_INVOKABLE QString sha1Fingerprint() const;
    Q_INVOKABLE QString sha256Fingerprint() const;

    const QtSslHost& host() const { return m_host; }

private:
    const QtSslHost m_host;
};
