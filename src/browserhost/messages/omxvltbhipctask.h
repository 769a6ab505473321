/*
 * Holds a task of whatever kind in one object: the payloads are plain members side by side, and
 * serialize handles only the one that the "type" text selects. The kind is worked out from that
 * text on each call and not stored, so a change to type also changes which payload counts. Code
 * that uses a task has to ask taskType before it picks a payload member.
 */
#pragma once

#include <string>

#include "omxvltbhipcbrowserproxyinfo.h"
#include "omxvltbhipctaskcreatedownloads.h"
#include "omxvltbhipctaskdownloadstate.h"
#include "omxvltbhipctaskhandshake.h"
#include "omxvltbhipctasknetworkrequestnotification.h"
#include "omxvltbhipctaskvideosniffer.h"
#include "omxvltbhipctaskwindow.h"
#include "webextensionsettings.h"

// One task from the browser extension: "id", "type", "isRequest" and the
// payload of its kind, found under the kind's name.
class omxVltBhIpcTask : public omxSerializable
{
public:
    // taskType and typeName treat KeyState as the last value, so a kind added after it must move
    // both bounds and put its name at the same index of the name table.
    enum Type
    {
        None = 0,
        Handshake = 1,
        UiStrings = 2,
        CreateDownloads = 3,
        Shutdown = 4,
        QuerySettings = 5,
        BrowserProxy = 6,
        Window = 7,
        VideoSniffer = 8,
        NetworkRequestNotification = 9,
        BrowserDownloadStateReport = 10,
        PostSettings = 11,
        VltJsonTask = 12,
        KeyState = 13
    };

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    // From the first white-space-delimited word of "type", compared exactly.
    Type taskType() const;
    // Empty for None and for values outside the enum.
    static const char* typeName(Type type);

    std::string id;
    std::string type;
    bool isRequest = true;
    omxVltBhIpcTaskHandshake handshake;
    omxVltBhIpcTaskCreateDownloads create_downloads;
    omxVltBhIpcBrowserProxyInfo browser_proxy;
    omxVltBhIpcTaskWindow window;
    omxVltBhIpcTaskVideoSniffer video_sniffer;
    omxVltBhIpcTaskNetworkRequestNotification network_request_notification;
    omxVltBhIpcTaskDownloadState browser_download_state_report;
    WebExtensionSettings post_settings;
    // Filled for vlt_json_task alone.
    std::string json;
};
