/*
 * Notes each request's id, first module and silence; the module is empty when the first download
 * is absent or null.
 */
#include "recordingbuildandadd.h"

#include "newdownloads/abstractuinewdownloadsrequest.h"

void RecordingBuildAndAdd::create(AbstractUiNewDownloadsRequest* request)
{
    const auto& downloads = request->job().request.downloads;
    created.append({request->id(), downloads.isEmpty() || !downloads.first() ? QString() : downloads.first()->moduleUid,
                    request->job().request.isSilent()});
}
