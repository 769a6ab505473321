#pragma once

#include <QString>

// The remote-control client side's store of passwords for remote instances
// (kept enciphered with the other stored remote passwords); a later
// connection to that id uses the stored one.
class AppRcClientManager
{
public:
    virtual ~AppRcClientManager() = default;
    virtual void setRemotePassword(const QString& remoteId, const QString& password) = 0;
};
