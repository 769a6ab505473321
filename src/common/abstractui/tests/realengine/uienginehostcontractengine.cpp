/*
 * Turns the contract checks' requests into work on a running engine. Small source files are
 * written under the sources folder, and their file URLs are built and added by the engine's
 * build-and-add object. Commands are run in the network thread, while the calling thread waits for
 * signals by processing events. Records are read back from the engine's infos keeper.
 */
#include "uienginehostcontractengine.h"

#include "appenginehost.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "threadsignalspy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// Makes the missing parent folders first, as QFile does not create them; an existing file is
// overwritten.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

UiEngineHostContractEngine::UiEngineHostContractEngine(AppEngineHost& host, QString sourcesFolder)
    : m_host(host), m_sourcesFolder(std::move(sourcesFolder))
{
}

qint64 UiEngineHostContractEngine::addDownload(const QList<AbstractDownloadFileInfo>& files)
{
    const QString name = files.isEmpty() ? QStringLiteral("download.bin") : QFileInfo(files.first().path).fileName();
    // The job number names the folder, so two downloads of the same file name do not share a
    // source: the first a.bin goes to 900000/a.bin, the next to 900001/a.bin.
    const QString source = QDir(m_sourcesFolder).filePath(QString::number(m_nextJobId.load()) + "/" + name);
    if (!writeFile(source, QByteArray(10, 'n')))
        return -1;
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    const qint64 jobId = m_nextJobId.fetch_add(1);
    ThreadSignalSpy added(e.m_downloadsManager.data(), &AbstractDownloadsManager::added);
    m_host.runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        // Connected before create, so the report cannot be missed. The connection outlives this
        // call, so later jobs reach this lambda too and are told apart by their number. With bna
        // as context it runs in that object's thread.
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna, jobId](qint64 job) {
            if (job == jobId)
                bna->add(job, true);
        });
        AbstractNewDownloadsRequestJob job;
        job.id = jobId;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = QUrl::fromLocalFile(source);
        job.request.downloads.append(info);
        bna->create(job);
    });
    // The spy listens before the engine's thread adds: the signal may come before the wait.
    if (!QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000))
        return -1;
    // The signal's first argument is a list of ids; an empty list gives -1, like a failure.
    return added.first().first().value<QList<qint64>>().value(0, -1);
}

void UiEngineHostContractEngine::askFileExists(qint64 id, int fileIndex)
{
    const AbstractDownloadPersistentInfo info = record(id);
    // An unknown id gives an empty record, so this check stops that case as well.
    if (fileIndex < 0 || fileIndex >= info.files.size())
        return;
    // The file must be in place before the start, or the download would find nothing in its way.
    writeFile(info.filePath(fileIndex, true), "already here");
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    m_host.runInNetworkThread([&] {
        AbstractDownloadPersistentInfo ask;
        ask.existingFileReaction = AbstractDownloadsUi::DefrAsk;
        // The mask names the reaction alone, because the other fields of ask hold just their
        // defaults.
        if (auto changer = e.m_infosChanger->downloadInfoChanger(id))
            changer->updateWith(ask, AbstractDownloadPersistentInfo::ExistingFileReaction, BfumSet);
        e.m_topmostLogics->startDownload(id, true, true, true, false);
    });
}

AbstractDownloadPersistentInfo UiEngineHostContractEngine::record(qint64 id) const
{
    // An unknown id yields a default record instead of asking the keeper for a missing one.
    const auto& keeper = m_host.dmCore()->m_downloadsModule->m_infosKeeper;
    return keeper->contains(id) ? keeper->info(id) : AbstractDownloadPersistentInfo();
}

QUrl UiEngineHostContractEngine::buildableUrl(const QString& name) const
{
    const QString source = QDir(m_sourcesFolder).filePath("buildable/" + name + ".bin");
    writeFile(source, QByteArray(10, 'b'));
    return QUrl::fromLocalFile(source);
}
