/*
 * Loads the trust settings of one program folder from its INI file. read() first resets all
 * fields, so after a failure only filePath, the path that was tried, is filled.
 */
#include "update/qt/installationsignaturesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
QStringList installationSignerNames(const QSettings& settings, const QString& key)
{
    QStringList names;
    for (const QString& name : settings.value(key).toStringList()) {
        // Blank entries are dropped: "A, ,B" gives A and B.
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}
} // namespace

bool InstallationSignatureSettings::read(const QString& folder)
{
    *this = InstallationSignatureSettings();
    filePath = QDir(folder).filePath(QString::fromLatin1(fileName));
    if (!QFileInfo(filePath).isFile())
        return false;
    const QSettings settings(filePath, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    const QString trust = settings.value(QStringLiteral("trustFile")).toString();
    // An absolute path in the file is kept as it is. Empty is handled apart, as it would otherwise
    // resolve to the folder itself.
    trustFile = trust.isEmpty() ? QString() : QDir(folder).absoluteFilePath(trust);
    executableSignerNames = installationSignerNames(settings, QStringLiteral("executableSignerNames"));
    installerSignerNames = installationSignerNames(settings, QStringLiteral("installerSignerNames"));
    return true;
}
