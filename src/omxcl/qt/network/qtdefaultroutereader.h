#pragma once

#include <QString>

// Whether the kernel's routing tables (route and ipv6_route under a proc
// folder) hold a usable default route over an interface other than loopback.
class QtDefaultRouteReader
{
public:
    explicit QtDefaultRouteReader(const QString& procRoot = QStringLiteral("/proc"));

    bool hasIpv4DefaultRoute() const;
    bool hasIpv6DefaultRoute() const;
    bool hasDefaultRoute() const { return hasIpv4DefaultRoute() || hasIpv6DefaultRoute(); }

private:
    QString m_procRoot;
};
