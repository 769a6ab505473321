#pragma once

#include <QString>

// How the application presents itself on the network; the downloads modules
// read it from the network access service.
struct NetworkAppIdentity
{
    QString userAgent;
    QString productCode;
    bool flag1 = false;
    bool flag2 = false;

    bool operator==(const NetworkAppIdentity&) const = default;
};
