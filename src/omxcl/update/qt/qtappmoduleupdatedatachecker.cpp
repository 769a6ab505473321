/*
 * Decides whether a downloaded installer is acceptable. check() takes the file's path from the
 * data provider, has the signature checked and then, if asked to, compares the version found in
 * the file with the module manager's. The signature comes first, so no version is read from a file
 * that failed it. The error text is the state shared between callers, and a mutex guards it so
 * that errorText() can be called while check() runs in another thread.
 */
#include "update/qt/qtappmoduleupdatedatachecker.h"

#include "update/qt/appversion.h"
#include "update/qt/codesignatureverifier.h"
#include "update/qt/datafileprovider.h"
#include "update/qt/omxjsonserializeobject.h"
#include "update/qt/signedfileparts.h"
#include "update/qt/winbinaryfileversioninfo.h"

#include <QCoreApplication>
#include <QFile>

QtAppModuleUpdateDataChecker::QtAppModuleUpdateDataChecker(std::shared_ptr<DataProvider> dataProvider,
                                                           std::shared_ptr<ModuleManager> moduleManager,
                                                           bool checkVersion)
    : m_dataProvider(std::move(dataProvider)), m_moduleManager(std::move(moduleManager)), m_checkVersion(checkVersion)
{
}

std::string QtAppModuleUpdateDataChecker::errorText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made while the lock is held, so the caller's string is independent of later
    // changes.
    return m_errorText;
}

void QtAppModuleUpdateDataChecker::setError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorText = text;
}

bool QtAppModuleUpdateDataChecker::readInstallerVersion(const QString& path, std::string& productVersion,
                                                        std::string& fileVersion)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // peek() leaves the position at the start, so the resource reader sees the file from its first
    // byte.
    if (file.peek(2) == "MZ") {
        WinBinaryFileVersionInfo resource;
        // A PE whose resource cannot be read is not rejected yet; it falls through to the signed
        // record.
        if (resource.read(&file)) {
            productVersion = resource.ProductVersion;
            fileVersion = resource.FileVersion;
            return true;
        }
    }
    SignedFileParts parts;
    if (!parts.read(path) || parts.versionRecord.isEmpty())
        return false;
    WinBinaryFileVersionInfo record;
    // A record that was cut short must not supply a version, hence the variant that insists on
    // whole JSON.
    if (!omxJsonReadWholeObject(record, parts.versionRecord.toStdString(), 0))
        return false;
    productVersion = record.ProductVersion;
    fileVersion = record.FileVersion;
    return true;
}

bool QtAppModuleUpdateDataChecker::check()
{
    // Clears the text of an earlier run, so that a success does not leave an old error behind.
    setError({});
    auto* file = dynamic_cast<DataFileProvider*>(m_dataProvider.get());
    if (!file)
        return false;
    const std::string path = file->filePath();
    if (!checkInstallerSignature(path)) {
        setError(QCoreApplication::translate("QtAppModuleUpdateDataChecker", "Signature check failure.")
                     .toStdString());
        return false;
    }
    if (!m_checkVersion)
        return true;
    // A version that cannot be read fails: here every installer's version is
    // a record we read, and passing it would skip the check.
    std::string productText, fileText;
    if (!readInstallerVersion(QString::fromStdString(path), productText, fileText)) {
        setError("Invalid version.");
        return false;
    }
    AppVersion current, product, fileVersion;
    current.fromString(m_moduleManager ? m_moduleManager->version() : std::string());
    product.fromString(productText);
    fileVersion.fromString(fileText);
    // The higher of the two versions counts: with product 2.0 and file 2.1, the installer is taken
    // as 2.1.
    const AppVersion& installer = AppVersion::compare(product, fileVersion) >= 0 ? product : fileVersion;
    // The installer must be strictly newer: with 2.1 running, an installer of 2.1 fails just as
    // 2.0 does.
    if (AppVersion::compare(current, installer) < 0)
        return true;
    setError("Invalid version.");
    return false;
}
