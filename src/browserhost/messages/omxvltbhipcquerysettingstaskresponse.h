#pragma once

#include <QSharedPointer>

#include "omxvltbhipctaskresponse.h"

class WebExtensionSettingsManager;

// The query_settings answer and push: the manager's settings as they are
// when the message is written. Written only: reading fails.
class omxVltBhIpcQuerySettingsTaskResponse : public omxVltBhIpcTaskResponse
{
public:
    explicit omxVltBhIpcQuerySettingsTaskResponse(QSharedPointer<WebExtensionSettingsManager> manager);

    bool serialize(omxSerializationIoStream& io, unsigned flags) override;

private:
    QSharedPointer<WebExtensionSettingsManager> m_manager;
};
