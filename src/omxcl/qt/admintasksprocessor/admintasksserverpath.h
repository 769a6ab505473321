#pragma once

#include <QString>

// Where the admin service listens: one fixed path in a folder only the
// system can write to, never a bare name resolved in a shared folder. Tests
// name another folder through the environment.
class AdminTasksServerPath
{
public:
    AdminTasksServerPath() = delete;

    static constexpr const char* serverName = "1617A0A5-A727-4999-A0B6-B91188BE0F91";
    static constexpr const char* folderVariable = "VLT_ADMIN_TASKS_SOCKET_DIR";
    static constexpr const char* defaultFolder = "/run/veltrane";

    static QString folder();
    static QString path();
    // An absolute path stays; a bare name goes into folder().
    static QString resolve(const QString& name);
};
