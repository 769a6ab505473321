#pragma once

#include "update/qt/modulemanager.h"
#include "update/qt/moduleupdatedatachecker.h"

#include <QString>
#include <memory>
#include <mutex>

class DataProvider;

// Verifies a downloaded installer: its signature and signer, and when asked
// that its version is newer than the running program's.
class QtAppModuleUpdateDataChecker : public ModuleUpdateDataChecker
{
public:
    QtAppModuleUpdateDataChecker(std::shared_ptr<DataProvider> dataProvider,
                                 std::shared_ptr<ModuleManager> moduleManager, bool checkVersion);

    bool check() override;
    std::string errorText() const override;

    // The installer's version: a PE's own resource, else the signed record.
    static bool readInstallerVersion(const QString& path, std::string& productVersion, std::string& fileVersion);

private:
    void setError(const std::string& text);

    std::shared_ptr<DataProvider> m_dataProvider;
    std::shared_ptr<ModuleManager> m_moduleManager;
    bool m_checkVersion;
    mutable std::mutex m_mutex;
    std::string m_errorText;
};
