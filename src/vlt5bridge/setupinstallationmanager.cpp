/*
 * Finds an installer's registration file and reads the installation folder from it. The
 * constructor takes the first folder that holds the file and reads it once, so later changes on
 * disk show only in a new object. A file that is present but unreadable, too large or without a
 * usable value still counts as installed, with an empty folder. programPath passes that emptiness
 * on, and removeUninstallKey deletes the file that was found.
 */
#include "setupinstallationmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <unistd.h>

namespace {
// A registration is a few lines; anything larger is not one.
constexpr qint64 MaxRegistrationBytes = 1024 * 1024;
constexpr char RegistrationFolder[] = "Ombrix/uninstall/";

bool isTextValue(const QString& value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}
} // namespace

QStringList SetupInstallationManager::configFolders()
{
    QStringList folders;
    const QString systemDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString& dir : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << dir;
    }
    if (folders.isEmpty())
        folders << QStringLiteral("/etc/xdg");
    QString userDir = qEnvironmentVariable("XDG_CONFIG_HOME");
    // isAbsolutePath() is false for an empty string too, so unset and relative values both take
    // the default.
    if (!QDir::isAbsolutePath(userDir))
        userDir = QDir::homePath() + QStringLiteral("/.config");
    folders << userDir;
    return folders;
}

QString SetupInstallationManager::readAppPath(const QByteArray& contents)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding runs on the conversion to QString, so hasError() means something only after
    // this line.
    const QString text = decoder.decode(contents);
    if (decoder.hasError())
        return {};
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            section = trimmed;
            continue;
        }
        // Lines before the first section header count as well as those in [General].
        if (!section.isEmpty() && section != QLatin1String("[General]"))
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        if (equals < 0 || trimmed.left(equals).trimmed() != QLatin1String("AppPath"))
            continue;
        QString value = trimmed.mid(equals + 1).trimmed();
        // The size check keeps a single quote character from counting as both ends.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!isTextValue(value))
            return {};
        // Only one goes: "/opt/v5//" becomes "/opt/v5/", and "/" becomes empty, thus no folder.
        if (value.endsWith(QLatin1Char('/')))
            value.chop(1);
        return value;
    }
    return {};
}

SetupInstallationManager::SetupInstallationManager(const QString& installerId, const QStringList& folders)
    : m_installerId(installerId)
{
    const QString fileName = QLatin1String(RegistrationFolder) + installerId + QStringLiteral("_is1.ini");
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + fileName;
        if (QFileInfo(candidate).isFile()) {
            m_registrationPath = candidate;
            break;
        }
    }
    if (m_registrationPath.isEmpty())
        return;
    QFile file(m_registrationPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One byte over the limit is enough to tell a too large file from one of exactly the limit.
    const QByteArray contents = file.read(MaxRegistrationBytes + 1);
    if (contents.size() <= MaxRegistrationBytes)
        m_installFolder = readAppPath(contents);
}

bool SetupInstallationManager::removeUninstallKey()
{
    if (m_registrationPath.isEmpty())
        return false;
    // m_registrationPath stays set, so isInstalled() still returns true after the removal.
    return unlink(QFile::encodeName(m_registrationPath).constData()) == 0;
}

QString SetupInstallationManager::programPath(const QString& name) const
{
    if (m_installFolder.isEmpty())
        return {};
    return m_installFolder + QLatin1Char('/') + name;
}
