/*
 * Serves the contract checks from an engine in the same process. Downloads go into its infos
 * keeper as plain records and are read back from there, while the question about an existing file
 * is raised by emitting the signal of the live download itself.
 */
#include "uilocalcontractengine.h"

#include "uifakeengine.h"

#include "inet/qt/download/abstractdownload.h"

#include <QUuid>

UiLocalContractEngine::UiLocalContractEngine(UiFakeEngine& engine) : m_engine(engine) {}

qint64 UiLocalContractEngine::addDownload(const QList<AbstractDownloadFileInfo>& files)
{
    const qint64 id = m_engine.ids->fetch_add(1);
    AbstractDownloadPersistentInfo info = ManagerRig::record();
    info.createdBy = 1;
    // The id also names the destination folder, so downloads whose files have equal names do not
    // meet on disk.
    info.destination = {DdtFolder, m_engine.folder() + "/" + QString::number(id), {}};
    info.files = files;
    m_engine.rig.infos->add(id, info);
    return id;
}

void UiLocalContractEngine::askFileExists(qint64 id, int fileIndex)
{
    // The live download asks, as its file operations do on meeting the file.
    const auto download = m_engine.rig.manager->animateDownload(id);
    // Without a live download for the id no question is raised, and the caller is not told.
    if (!download)
        return;
    emit download->fileExistsActionRequired(fileIndex, {download->info().filePath(fileIndex, true)});
}

AbstractDownloadPersistentInfo UiLocalContractEngine::record(qint64 id) const
{
    return m_engine.rig.infos->info(id);
}

QUrl UiLocalContractEngine::buildableUrl(const QString& name) const
{
    return QUrl("test://dsd/" + name + ".bin?size=10&from=2&to=1&interval=1");
}
