#pragma once

#include <QString>

#include <functional>

// Who may talk to the service: a process whose executable is exactly the
// installation's client program, and that file passes the signature check.
class AdminTasksCallerCheck
{
public:
    using SignatureCheck = std::function<bool(const QString& path)>;

    // Admits nobody.
    AdminTasksCallerCheck() = default;
    AdminTasksCallerCheck(const QString& clientPath, SignatureCheck verifyExecutable);

    // Reads nothing from the socket: only the peer's credentials.
    bool admits(qintptr descriptor) const;

    // The running executable of the process at the other end, empty if unknown;
    // a replaced or deleted file reads with " (deleted)" and so never matches.
    static QString peerExecutable(qintptr descriptor);

private:
    QString m_clientPath;
    SignatureCheck m_verifyExecutable;
};
