/*
 * Appends each call to the list of its kind and hands out one recorder per download id. A
 * recorder's clear and callsCount cover its own four lists; orderCalls belongs to the outer
 * changer and isn't touched or counted by them.
 */
#include "recordinginfochanger.h"

void RecordingInfoChanger::clear()
{
    flagsCalls.clear();
    updateCalls.clear();
    pathCalls.clear();
    priorityCalls.clear();
}

int RecordingInfoChanger::callsCount() const
{
    return int(flagsCalls.size() + updateCalls.size() + pathCalls.size() + priorityCalls.size());
}

void RecordingInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    flagsCalls.append({flags, setFlags});
}

void RecordingInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum)
{
    updateCalls.append({info, fields, fum});
}

void RecordingInfoChanger::setFilePath(int fileIndex, QString path, bool sanitizePath)
{
    pathCalls.append({fileIndex, path, sanitizePath});
}

void RecordingInfoChanger::setFilePriority(int fileStartIndex, int fileEndIndex, AbstractDownloadPriority priority)
{
    priorityCalls.append({fileStartIndex, fileEndIndex, int(priority)});
}

QSharedPointer<AbstractDownloadInfoChanger> RecordingInfosChanger::downloadInfoChanger(qint64 id)
{
    return recorder(id);
}

void RecordingInfosChanger::setDownloadsOrder(QList<qint64> ids, QList<qint64> orders)
{
    orderCalls.append({ids, orders});
}

QSharedPointer<RecordingInfoChanger> RecordingInfosChanger::recorder(qint64 id)
{
    // operator[] puts a null pointer in for a new id, and the reference lets reset fill that same
    // entry, so later calls for the id share one recorder.
    auto& changer = m_changers[id];
    if (!changer)
        changer.reset(new RecordingInfoChanger);
    return changer;
}
