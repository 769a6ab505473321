#pragma once

#include <QString>

class WinUniversalAppFeatures;

// Loads the optional storefeatures library from the program's own folder (by
// absolute path, never through the search order) and hands out its features.
// Without it every Store feature is simply absent.
class UwpApp
{
public:
    UwpApp();
    // For tests: the library file to load.
    explicit UwpApp(const QString& libraryPath);
    ~UwpApp();
    UwpApp(const UwpApp&) = delete;
    UwpApp& operator=(const UwpApp&) = delete;

    static QString defaultLibraryPath();

    WinUniversalAppFeatures* features() const { return m_features; }
    void uninitialize();
    void unloadLibrary();

private:
    void* m_library = nullptr;
    bool m_keepLoaded = true;
    WinUniversalAppFeatures* m_features = nullptr;
};
