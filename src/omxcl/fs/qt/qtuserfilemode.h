#pragma once

#include <QString>
#include <sys/types.h>

// The program's own files are private (umask 077 from the first line of
// main); a download is the user's and gets the mode the user's umask gives.
// Process-wide; the umask is saved once, before any thread starts.
class QtUserFileMode
{
public:
    QtUserFileMode() = delete;

    // Sets umask 077 and keeps the one the process had; repeated calls keep the first.
    static void restrictProcess();
    // The umask the user started the program with (the current one before restrictProcess).
    static mode_t userUmask();

    // chmod to what the user's umask gives a new file (0666) or folder (0777).
    static bool applyToFile(const QString& path);
    // The same for a file just created and still open: no look-up of its path.
    static bool applyToOpenFile(int fd);
    static bool applyToFolder(const QString& path);
    // mkpath with each folder it creates given the user's mode; folders that
    // existed keep theirs.
    static bool makeUserPath(const QString& path);
};
