/*
 * Opens a shared library by absolute path, asks its "features" entry for the feature object and
 * keeps that object only once it has initialized; whichever step fails leaves features() null.
 */
#include "uwpapp.h"

#include "qtapplogstream.h"
#include "winuniversalappfeatures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

UwpApp::UwpApp() : UwpApp(defaultLibraryPath())
{
}

UwpApp::UwpApp(const QString& libraryPath)
{
    if (!QDir::isAbsolutePath(libraryPath) || !QFileInfo::exists(libraryPath))
        return;
    m_library = ::dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
        return;
    auto entry = reinterpret_cast<WinUniversalAppFeaturesEntry>(::dlsym(m_library, "features"));
    if (!entry)
        return;
    WinUniversalAppFeatures* features = entry();
    // With true the Linux object skips its session bus check, so a missing bus does not take the
    // features away here.
    if (features && features->initialize(true))
        m_features = features;
}

UwpApp::~UwpApp() = default;

QString UwpApp::defaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libstorefeatures.so"));
}

void UwpApp::uninitialize()
{
    if (m_features && !m_features->uninitialize())
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_features->uninitialize(), " OMX_SOURCE;
    // Cleared even after a failed uninitialize(), so a second call does not repeat it.
    m_features = nullptr;
    unloadLibrary();
}

void UwpApp::unloadLibrary()
{
    if (m_keepLoaded || !m_library)
        return;
    ::dlclose(m_library);
    m_library = nullptr;
}
