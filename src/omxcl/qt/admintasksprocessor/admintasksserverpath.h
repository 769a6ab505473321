#pragma once

#include <QString>

// Where the admin service listens: one fixed path in a folder only the
// system can write to, never a bare name resolved in a shared folder. An
// installation may name another absolute folder as "socketFolder" in the
// "adminsvc.ini" of its program folder, which only its administrator writes;
// the service and its clients of that folder then agree on it.
class AdminTasksServerPath
{
public:
    AdminTasksServerPath() = delete;

    static constexpr const char* serverName = "1617A0A5-A727-4999-A0B6-B91188BE0F91";
    static constexpr const char* defaultFolder = "/run/veltrane";
    static constexpr const char* settingsFile = "adminsvc.ini";
    static constexpr const char* settingsKey = "socketFolder";

    static QString folder();
    static QString path();
    // An absolute path stays; a bare name goes into folder().
    static QString resolve(const QString& name);

    // The folder for this process whatever the installation says (test programs).
    static void setFolder(const QString& folder);
    // The setting's value in programFolder's file; the default when absent, and
    // when not absolute (said once in the log).
    static QString folderOfInstallation(const QString& programFolder);
};
