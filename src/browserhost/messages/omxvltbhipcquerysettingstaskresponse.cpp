/*
 * Writes the manager's settings under "settings", followed by the common response members; without
 * a manager the serialization fails.
 */
#include "omxvltbhipcquerysettingstaskresponse.h"

#include "settings/webextensionsettingsmanager.h"
#include "update/qt/omxserializationiostream.h"

omxVltBhIpcQuerySettingsTaskResponse::omxVltBhIpcQuerySettingsTaskResponse(
    QSharedPointer<WebExtensionSettingsManager> manager)
    : m_manager(std::move(manager))
{
}

bool omxVltBhIpcQuerySettingsTaskResponse::serialize(omxSerializationIoStream& io, unsigned flags)
{
    if (io.isReading() || !m_manager)
        return false;
    // A local copy, so the writer works on its own snapshot and not on the manager's record.
    WebExtensionSettings settings = m_manager->settings();
    return io.serializeObject("settings", settings, flags) && omxVltBhIpcTaskResponse::serialize(io, flags);
}
