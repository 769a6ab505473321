/*
 * Loads the signature settings after examining who can write their files, and hands out two check
 * functions that share one flag. loadSettings examines the ini file, reads it, examines the trust
 * file it names, passes the values on and sets the flag last. The checks read the flag at each
 * call, so they may be created before the settings are loaded.
 */
#include "adminservicesignatures.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "update/qt/codesignatureverifier.h"
#include "update/qt/installationsignaturesettings.h"

namespace {
std::atomic<bool> adminSignatureSettingsLoaded{false};

// Whoever may write these decides who runs as root.
QString adminUnsafeFileReason(const QString& path)
{
    struct stat st {};
    // A link is not followed: it is reported as not a regular file, even when its target would
    // pass.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    // 0022 is the write bit of group and of others: 0644 passes, 0664 does not.
    if ((st.st_mode & 0022) != 0)
        return QStringLiteral("writable by group or others");
    return QString();
}

bool adminSettingsRefused(const QString& path, const QString& reason)
{
    qWarning().noquote() << "[AdminServiceSignatures]:" << path << reason << "- no caller or program passes";
    return false;
}
} // namespace

bool AdminServiceSignatures::loadSettings(const QString& folder)
{
    // Cleared first, so that a reload which fails does not leave the checks open from an earlier
    // success.
    adminSignatureSettingsLoaded = false;
    InstallationSignatureSettings installation;
    const QString path = QDir(folder).filePath(QString::fromLatin1(InstallationSignatureSettings::fileName));
    QString reason = adminUnsafeFileReason(path);
    if (!reason.isEmpty())
        return adminSettingsRefused(path, reason);
    if (!installation.read(folder))
        return adminSettingsRefused(path, QStringLiteral("unreadable"));
    const QString& trustPath = installation.trustFile;
    reason = adminUnsafeFileReason(trustPath);
    // An empty trustFile counts as missing; the log then names the ini file and the key, there
    // being no path to show.
    if (!reason.isEmpty())
        return adminSettingsRefused(trustPath.isEmpty() ? path + QStringLiteral(": trustFile") : trustPath, reason);
    CodeSignatureSettings::setTrustFile(trustPath);
    CodeSignatureSettings::setExecutableSignerNames(installation.executableSignerNames);
    CodeSignatureSettings::setInstallerSignerNames(installation.installerSignerNames);
    adminSignatureSettingsLoaded = true;
    return true;
}

AdminServiceSignatures::Check AdminServiceSignatures::clientCheck()
{
    return [](const QString& path) { return adminSignatureSettingsLoaded && verifyExecutableSignature(path); };
}

AdminServiceSignatures::Check AdminServiceSignatures::taskProgramCheck()
{
    return [](const QString& path) {
        return adminSignatureSettingsLoaded && checkInstallerSignature(path.toStdString());
    };
}
