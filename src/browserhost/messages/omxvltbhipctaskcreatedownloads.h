/*
 * Carries a list of downloads together with three flags that are sent once for the whole list.
 */
#pragma once

#include "omxvltbhipcdownloadinfo.h"
#include "update/qt/omxserializablesharedobjvector.h"

// The create_downloads payload.
class omxVltBhIpcTaskCreateDownloads : public omxSerializable
{
public:
    // Fails only when "downloads" fails.
    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

    omxSerializableSharedObjVector<omxVltBhIpcDownloadInfo> downloads;
    bool catchedDownloads = false;
    bool waitResponse = false;
    bool ignoreSettings = false;
};
