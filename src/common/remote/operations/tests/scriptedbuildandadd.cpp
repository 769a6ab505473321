/*
 * Fills and serves the builds of a test. create() opens a build, addDownload() puts records into
 * it, and the lookups find them by build id and index. Commands are written to calls before any
 * range check, so a test sees them even when they name a download that does not exist.
 */
#include "scriptedbuildandadd.h"

#include "download/abstractuidownloadinfo.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"

// The reference points into the build's list: another addDownload() for the same build may move
// the entries, so it must not be used after that.
ScriptedBuildAndAdd::Download& ScriptedBuildAndAdd::addDownload(qint64 build, qint64 recordId, const QString& title)
{
    AbstractDownloadsInfosKeeper::InfoRef ref;
    ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    ref.infoPtr->title = title;
    ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
    ref.readOnly = false;
    Download d;
    // The manager and the test share this changer, which is how a test counts the changes that
    // went through the manager.
    d.changer = QSharedPointer<RecordingInfoChanger>::create();
    d.manager = QSharedPointer<AbstractDownloadPersistentInfoManager>::create(ref, d.changer, recordId);
    // Opens the build if the id is new, so downloads can be added without a create().
    builds[build].downloads.append(d);
    return builds[build].downloads.last();
}

void ScriptedBuildAndAdd::create(AbstractUiNewDownloadsRequest* request)
{
    QStringList titles;
    for (const auto& info : request->job().request.downloads)
        titles.append(info->title);
    created.append({request->id(), titles});
    // Inserts an empty build, or leaves alone one the test has filled under this id.
    builds[request->id()];
}

AbstractUiDownloadInfo* ScriptedBuildAndAdd::downloadInfo(qlonglong id, int index)
{
    // value() gives an empty build for an unknown id and, unlike operator[], does not add one. An
    // index in missing yields null although downloadCount() still counts it.
    const Build build = builds.value(id);
    if (index < 0 || index >= build.downloads.size() || build.missing.contains(index))
        return nullptr;
    return new AbstractUiDownloadInfo(build.downloads.at(index).manager, nullptr, nullptr, nullptr);
}

AbstractUiDownloadResourceVersionSelector* ScriptedBuildAndAdd::resourceVersionSelector(qlonglong id, int index)
{
    // The selector stays owned by its download, unlike the object downloadInfo() returns; it is
    // null for a download that was given none.
    const auto& downloads = builds[id].downloads;
    return index >= 0 && index < downloads.size() ? downloads.at(index).selector.data() : nullptr;
}

void ScriptedBuildAndAdd::markDownloadAsExcluded(qlonglong id, int index, bool mark)
{
    // The flag is written as a digit: marking download 1 of build 500 gives "exclude 500 1 1".
    calls.append(QStringLiteral("exclude %1 %2 %3").arg(id).arg(index).arg(mark));
    auto& downloads = builds[id].downloads;
    if (index >= 0 && index < downloads.size())
        downloads[index].excluded = mark;
}

bool ScriptedBuildAndAdd::isDownloadMarkedAsExcluded(qlonglong id, int index)
{
    const auto& downloads = builds[id].downloads;
    return index >= 0 && index < downloads.size() && downloads.at(index).excluded;
}

void ScriptedBuildAndAdd::setDownloadOption(qlonglong id, int index, qulonglong option, QVariant value)
{
    // The option is only noted, not applied to the record.
    calls.append(QStringLiteral("option %1 %2 %3 %4").arg(id).arg(index).arg(option).arg(value.toString()));
}

void ScriptedBuildAndAdd::add(qlonglong id, bool dontAllowAutoStart)
{
    calls.append(QStringLiteral("add %1 %2").arg(id).arg(dontAllowAutoStart));
}

void ScriptedBuildAndAdd::abort(qlonglong id, AbstractDownloadsUi::DownloadAbortReason reason)
{
    calls.append(QStringLiteral("abort %1 %2").arg(id).arg(int(reason)));
}
