#pragma once

#include <QString>

// The data folder holds every URL, cookie and stored login of the user: it
// must be the user's own, private, and hold no links an attacker could plant.
class AppDataFolderGuard
{
public:
    AppDataFolderGuard() = delete;

    // Why the program must not use this folder (another owner, a symbolic link
    // in place of the database, the settings file or the logs folder), naming the
    // path; empty when it may. Looks only, changes nothing.
    static QString refusal(const QString& dataDir, const QString& logsDir);
    // Makes a folder that is readable by others 0700, with its own folders
    // 0700 and files 0600. Links and entries of other owners are left alone.
    // Returns the number of entries changed.
    static int tighten(const QString& dataDir);
};
