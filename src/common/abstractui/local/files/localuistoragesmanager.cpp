/*
 * Answers questions about storages and paths. Free-space queries go to the engine's space manager
 * and its results come back by a signal joined to a signal, while write access and path validity
 * are worked out and emitted inside the call itself. Write access is found by trying: a uniquely
 * named file is created and removed, inside a temporary folder when the asked one does not exist
 * yet.
 */
#include "local/files/localuistoragesmanager.h"

#include "files/abstractuistorageinfo.h"
#include "fs/qt/utils.h"
#include "inet/qt/download/services/abstractdownloadsstoragesavailablespacemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// The root already ends in a slash, so "/" gives "/{uuid}" and "/data" gives "/data/{uuid}".
QString uniqueNameIn(const QString& folder)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithBraces);
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A file made and deleted in the folder.
bool probeFolder(const QString& folder)
{
    QFile file(uniqueNameIn(folder));
    // NewOnly makes the open fail if the name is taken, so a file that was there before is neither
    // truncated nor removed below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    return file.remove();
}

} // namespace

LocalUiStoragesManager::LocalUiStoragesManager(
    QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> spaceManager,
    QSharedPointer<AbstractUiStoragesInfosManager> infosManager, QObject* parent)
    : AbstractUiStoragesManager(parent), m_spaceManager(std::move(spaceManager)), m_infosManager(std::move(infosManager))
{
    connect(m_spaceManager.data(), &AbstractDownloadsStoragesAvailableSpaceManager::bytesAvailableResult, this,
            &AbstractUiStoragesManager::bytesAvailableResult);
    if (m_infosManager) {
        connect(m_infosManager.data(), &AbstractUiStoragesInfosManager::infosChanged, this,
                &AbstractUiStoragesManager::storagesChanged);
    }
}

LocalUiStoragesManager::~LocalUiStoragesManager() = default;

int LocalUiStoragesManager::storagesCount() const
{
    return int(storagesInfos().size());
}

AbstractUiStorageInfo* LocalUiStoragesManager::storageInfo(int index) const
{
    // One copy of the list serves both the bounds check and the access.
    const auto infos = storagesInfos();
    if (index < 0 || index >= infos.size())
        return nullptr;
    // A new object for each call; no pointer to it is kept here.
    return new AbstractUiStorageInfo(infos.at(index));
}

QList<AbstractUiStoragesInfosManager::Info> LocalUiStoragesManager::storagesInfos() const
{
    return m_infosManager ? m_infosManager->infos() : QList<AbstractUiStoragesInfosManager::Info>();
}

void LocalUiStoragesManager::queryBytesAvailable(QString path)
{
    m_spaceManager->asyncBytesAvailable(QDir::fromNativeSeparators(path));
}

void LocalUiStoragesManager::queryIfHasWriteAccess(QString path)
{
    const QString converted = QDir::fromNativeSeparators(path);
    emit hasWriteAccessResult(converted, hasWriteAccess(converted));
}

void LocalUiStoragesManager::isValidAbsoluteFilePath(QString path)
{
    emit isValidAbsoluteFilePathResult(path, isLocalAbsoluteFilePathValid(path));
}

bool LocalUiStoragesManager::hasWriteAccess(const QString& folderPath)
{
    // "/" is the nearest existing ancestor of every absolute path: the walk
    // never reaches the process's current folder.
    if (!folderPath.startsWith(QLatin1Char('/')) || folderPath.contains(QChar(0)))
        return false;
    QString folder = folderPath;
    // With the slash left on, "/data/new/" would not equal the "/data/new" it is compared with
    // below. The root keeps its slash.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QString existing = folder;
    // With just /data present, "/data/new/sub" is cut to "/data/new" and then to "/data". For
    // "/new" the last slash is at 0, and left(0) would give an empty string, hence the explicit
    // "/".
    while (existing != QLatin1String("/") && !QFileInfo(existing).isDir()) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        existing = cut <= 0 ? QStringLiteral("/") : existing.left(cut);
    }
    if (existing == folder)
        return probeFolder(folder);
    // The folder would be made in its nearest existing ancestor: try one there.
    const QString subFolder = uniqueNameIn(existing);
    if (!QDir().mkdir(subFolder))
        return false;
    const bool probed = probeFolder(subFolder);
    // rmdir stands first so that the temporary folder goes even when the file probe failed; with
    // the operands swapped, a failed probe would leave it behind.
    return QDir().rmdir(subFolder) && probed;
}
