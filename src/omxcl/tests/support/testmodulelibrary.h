#pragma once

#include <QDebug>
#include <QLibrary>
#include <map>
#include <memory>

// A module library of the build (VLT_BIN_DIR), loaded once and owned to the
// end of the program: the modules' code outlives every test that used it.
inline QLibrary& testModuleLibrary(const QString& name)
{
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    std::unique_ptr<QLibrary>& library = libraries[name];
    if (!library) {
        library = std::make_unique<QLibrary>(qEnvironmentVariable("VLT_BIN_DIR") + "/lib" + name + ".so");
        if (!library->load())
            qWarning() << library->errorString();
    }
    return *library;
}
