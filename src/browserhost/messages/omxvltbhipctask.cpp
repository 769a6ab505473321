/*
 * Turns an extension message into a typed task. serialize takes the common members first, because
 * the "type" text decides through taskType which payload member follows; typeName then gives the
 * key under which most payloads are found. Both lookups share one name table indexed by the Type
 * values.
 */
#include "omxvltbhipctask.h"

#include <sstream>

#include "update/qt/omxserializationiostream.h"

namespace {
// Indexed by omxVltBhIpcTask::Type, so the order must match the enum; the empty first entry
// belongs to None.
const char* const bhTaskTypeNames[] = {
    "",
    "handshake",
    "ui_strings",
    "create_downloads",
    "shutdown",
    "query_settings",
    "browser_proxy",
    "window",
    "video_sniffer",
    "network_request_notification",
    "browser_download_state_report",
    "post_settings",
    "vlt_json_task",
    "key_state",
};
} // namespace

const char* omxVltBhIpcTask::typeName(Type type)
{
    // A value outside the enum gives the empty name instead of an access past the table.
    return type >= None && type <= KeyState ? bhTaskTypeNames[type] : "";
}

omxVltBhIpcTask::Type omxVltBhIpcTask::taskType() const
{
    // Extraction skips leading white space, so " window x" gives "window"; blank text gives None.
    std::istringstream in(type);
    std::string word;
    if (!(in >> word))
        return None;
    for (int t = Handshake; t <= KeyState; ++t) {
        if (word == bhTaskTypeNames[t])
            return Type(t);
    }
    return None;
}

bool omxVltBhIpcTask::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (!io.serializeValue("id", id) || !io.serializeValue("type", type))
        return false;
    // The result is ignored, so a failure on this member does not fail the task.
    io.serializeNativeBool("isRequest", isRequest);
    const Type kind = taskType();
    const std::string name = typeName(kind);
    switch (kind) {
    case VltJsonTask:
        // The relayed text sits directly under "json", not under the kind's name.
        return io.serializeValue("json", json);
    case Handshake:
        return io.serializeObject(name, handshake, flags);
    case CreateDownloads:
        return io.serializeObject(name, create_downloads, flags);
    case BrowserProxy:
        return io.serializeObject(name, browser_proxy, flags);
    case Window:
        return io.serializeObject(name, window, flags);
    case VideoSniffer:
        return io.serializeObject(name, video_sniffer, flags);
    case NetworkRequestNotification:
        return io.serializeObject(name, network_request_notification, flags);
    case BrowserDownloadStateReport:
        return io.serializeObject(name, browser_download_state_report, flags);
    case PostSettings:
        return io.serializeObject(name, post_settings, flags);
    // None, UiStrings, Shutdown, QuerySettings and KeyState have no payload to handle, so a task
    // of unknown type succeeds as well.
    default:
        return true;
    }
}
