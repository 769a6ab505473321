// A task from the browser extension as the host reads it: the JSON record of
// any kind, with its download list, proxy, window, sniffer, request and
// settings payloads, and the HTTP heads inside a download.
#include <sstream>

#include "fuzzsupport.h"
#include "http/leadingint.h"
#include "messages/omxvltbhipcdownloadinfo.h"
#include "messages/omxvltbhipctask.h"
#include "update/qt/omxjsonserializeobject.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    omxVltBhIpcTask task;
    bool complete = false;
    omxJsonSerializeObject(task, text, &complete);
    omxVltBhIpcTask::typeName(task.taskType());
    // The heads a request notification carries, as the video sniffer reads them.
    const auto& request = task.network_request_notification;
    omxVltBhIpcDownloadInfo download;
    download.fillFromHttpHeaders(request.requestHeaders, request.responseHeaders);
    leadingInt(request.requestId);

    // What was read writes back as JSON that reads again.
    std::ostringstream out;
    if (omxJsonSerializeObject(task, out, 0)) {
        omxVltBhIpcTask again;
        bool againComplete = false;
        if (!omxJsonSerializeObject(again, out.str(), &againComplete) || !againComplete)
            __builtin_trap();
    }
    return 0;
}
