/*
 * Sets up the keepers a test fills and builds the records that go into them. The managers it makes
 * share the infos and changers the test holds, so both sides work on the same objects. The record
 * builders stack: withPaths makes its files with file and passes them to withFiles.
 */
#include "uitestkeepers.h"

#include "recordinginfochanger.h"

#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"

UiTestKeepers::UiTestKeepers()
    : infos(new AbstractDownloadsInfosKeeper), runTime(new AbstractDownloadsRunTimeInfosKeeper),
      changers(new RecordingInfosChanger)
{
}

UiTestKeepers::~UiTestKeepers() = default;

void UiTestKeepers::add(qint64 id, AbstractDownloadPersistentInfo record)
{
    // Zero counts as not set, so a test that wants another creator has to give a nonzero value.
    if (record.createdBy == 0)
        record.createdBy = 1;
    infos->add(id, record);
}

void UiTestKeepers::update(qint64 id, const AbstractDownloadPersistentInfo& record)
{
    infos->update(id, record);
}

QSharedPointer<AbstractDownloadPersistentInfoManager> UiTestKeepers::manager(qint64 id) const
{
    return QSharedPointer<AbstractDownloadPersistentInfoManager>::create(id, infos, changers);
}

namespace UiTestRecords {

AbstractDownloadFileInfo file(const QString& path, qint64 size, const QList<qint64>& done)
{
    AbstractDownloadFileInfo result;
    result.path = path;
    result.size = size;
    // With no entries the loop never runs, so nothing is divided by zero and the file has no
    // sections.
    const qint64 count = done.size();
    for (qint64 i = 0; i < count; ++i) {
        // Both bounds come from the whole size, so rounding leaves no gaps: size 100 with 3
        // entries gives 0-33, 33-66 and 66-100.
        const qint64 offset = size * i / count;
        const qint64 end = size * (i + 1) / count;
        result.sections.append({offset, end - offset, done[i]});
    }
    return result;
}

AbstractDownloadFileInfo fileWithSections(const QString& path, const QList<AbstractDownloadFileSection>& sections)
{
    AbstractDownloadFileInfo result;
    result.path = path;
    result.size = 0;
    for (const auto& section : sections)
        result.size += section.size;
    result.sections = sections;
    return result;
}

AbstractDownloadPersistentInfo withFiles(const QList<AbstractDownloadFileInfo>& files)
{
    AbstractDownloadPersistentInfo record;
    record.createdBy = 1;
    record.destination.type = DdtFolder;
    record.destination.path = QStringLiteral("/downloads");
    record.files = files;
    return record;
}

AbstractDownloadPersistentInfo withPaths(const QStringList& paths, qint64 size)
{
    QList<AbstractDownloadFileInfo> files;
    for (const QString& path : paths)
        files.append(file(path, size));
    return withFiles(files);
}

} // namespace UiTestRecords
