/*
 * Works out the folder of the admin service's socket and turns server names into full paths. The
 * folder is looked up on first need, from the ini file in the program's folder or else the
 * default, and then kept for the process under a mutex. path() and resolve() of a bare name go
 * through folder(), so setFolder() affects only paths asked for after it.
 */
#include "qt/admintasksprocessor/admintasksserverpath.h"

#include "qtapplogstream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

namespace {

struct ServerFolder
{
    QMutex mutex;
    bool known = false;
    QString folder;
};

ServerFolder& serverFolder()
{
    static ServerFolder s;
    return s;
}

// The service reads it before its application object exists.
QString ownProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // A program replaced by an update reads its old folder.
    const QString deleted = QStringLiteral(" (deleted)");
    // Linux adds this suffix to the link of a removed file: "/opt/app/svc (deleted)" is cut to
    // "/opt/app/svc", which gives the folder "/opt/app".
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return QFileInfo(exe).path();
}

} // namespace

QString AdminTasksServerPath::folderOfInstallation(const QString& programFolder)
{
    const QString file = QDir(programFolder).filePath(QString::fromLatin1(settingsFile));
    if (programFolder.isEmpty() || !QFileInfo::exists(file))
        return QString::fromLatin1(defaultFolder);
    const QString value = QSettings(file, QSettings::IniFormat).value(QLatin1String(settingsKey)).toString().trimmed();
    if (value.isEmpty())
        return QString::fromLatin1(defaultFolder);
    // A relative folder would depend on each process's working directory, so the service and its
    // clients could end up with different sockets.
    if (!QDir::isAbsolutePath(value)) {
        OMX_LOG_DEFAULT << "[AdminTasksServerPath]: " << settingsKey << " of " << file
                        << " is no absolute path, the default folder is used: " << value;
        return QString::fromLatin1(defaultFolder);
    }
    return QDir::cleanPath(value);
}

QString AdminTasksServerPath::folder()
{
    ServerFolder& s = serverFolder();
    const QMutexLocker lock(&s.mutex);
    if (!s.known) {
        // Looked up with the mutex held, so threads that ask at the same time wait for one lookup
        // and get the same folder.
        s.folder = folderOfInstallation(ownProgramFolder());
        s.known = true;
    }
    return s.folder;
}

void AdminTasksServerPath::setFolder(const QString& folder)
{
    ServerFolder& s = serverFolder();
    const QMutexLocker lock(&s.mutex);
    s.folder = QDir::cleanPath(folder);
    // An empty folder takes the override back: the next folder() reads the installation's setting
    // again.
    s.known = !folder.isEmpty();
}

QString AdminTasksServerPath::path()
{
    return resolve(QString::fromLatin1(serverName));
}

QString AdminTasksServerPath::resolve(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return folder() + QLatin1Char('/') + name;
}
