#pragma once

#include <QString>
#include <QStringList>

// The system's default web browser on a freedesktop system: the desktop file
// that "xdg-settings get default-web-browser" names, else the
// x-scheme-handler/http entry of mimeapps.list; its Exec program classified
// by name. -1 when nothing can be read or the program is not known.
class AppSystemDefaultWebBrowserDetector
{
public:
    static int detect();

    // The desktop file id the system names as default browser, or empty.
    static QString defaultBrowserDesktopId();
    // The program of a desktop file's Exec line, or empty.
    static QString desktopFileProgram(const QString& desktopId);
    // The browser value of a program's file name, by case-sensitive substring.
    static int classifyProgramName(const QString& fileName);
    // Splits an Exec value into program and arguments by the Desktop Entry
    // quoting rules; empty on an unterminated quote.
    static QStringList splitExec(const QString& exec);

private:
    static QString xdgSettingsDesktopId();
    static QString mimeappsDesktopId();
    static QString findDesktopFile(const QString& desktopId);
};
