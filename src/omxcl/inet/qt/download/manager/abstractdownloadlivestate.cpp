/*
 * Compares two live states field by field and tells whether one still holds its initial values. A
 * field added to the struct has to be added to both methods by hand, or a change in it goes
 * unnoticed.
 */
#include "inet/qt/download/manager/abstractdownloadlivestate.h"

bool AbstractDownloadLiveState::operator==(const AbstractDownloadLiveState& other) const
{
    return downloadSpeed == other.downloadSpeed && uploadSpeed == other.uploadSpeed
        && payloadDownloadSpeed == other.payloadDownloadSpeed && payloadUploadSpeed == other.payloadUploadSpeed
        && running == other.running && stopping == other.stopping && tasks == other.tasks
        && tasksProgress == other.tasksProgress && connections == other.connections && details == other.details;
}

bool AbstractDownloadLiveState::isDefault() const
{
    return downloadSpeed == 0 && uploadSpeed == 0 && payloadDownloadSpeed == 0 && payloadUploadSpeed == 0 && !running
        && !stopping && tasks == 0 && tasksProgress.isEmpty() && connections.isEmpty() && details.isEmpty();
}
