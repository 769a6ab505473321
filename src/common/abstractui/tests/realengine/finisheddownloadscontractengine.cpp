/*
 * Adds downloads through the base class and, when the first file carries FileCreated, starts the
 * download and waits until its record shows it finished without error and that file made and
 * complete.
 */
#include "finisheddownloadscontractengine.h"

#include "appenginehost.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include <QTest>

FinishedDownloadsContractEngine::FinishedDownloadsContractEngine(AppEngineHost& host, const QString& sourcesFolder)
    : UiEngineHostContractEngine(host, sourcesFolder), m_host(host)
{
}

qint64 FinishedDownloadsContractEngine::addDownload(const QList<AbstractDownloadFileInfo>& files)
{
    const qint64 id = UiEngineHostContractEngine::addDownload(files);
    // Only the first file's flag decides; a failed add passes its negative id on.
    if (id < 0 || files.isEmpty() || !(files.first().flags & AbstractDownloadFileInfo::FileCreated))
        return id;
    const auto& e = *m_host.dmCore()->m_downloadsModule;
    m_host.runInNetworkThread([&] { e.m_downloadsManager->doDownloadCommand(id, AdcStart); });
    const auto done = [&] {
        const AbstractDownloadPersistentInfo info = record(id);
        return info.isFinished() && !info.hasError() && !info.files.isEmpty() && info.files.first().isCreated() &&
               info.files.first().isComplete();
    };
    // Gives up after 20 seconds with -1, as a failed add does.
    return QTest::qWaitFor(done, 20000) ? id : -1;
}
