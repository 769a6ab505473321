#pragma once

#include <QString>

// The service's folders: the socket's, which clients must be able to enter
// but nobody else to write, and the private one its task programs are copied to.
class AdminServiceFolder
{
public:
    AdminServiceFolder() = delete;

    // Made 0755 when missing. false when it is a link, no folder, another
    // user's or writable by others: someone could have planted a socket there.
    static bool prepareSocketFolder(const QString& path);
    // Made 0700 when missing and emptied of copies an earlier run left.
    static bool preparePrivateFolder(const QString& path);
};
