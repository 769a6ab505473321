#pragma once

#include "uienginehostcontractengine.h"

// The real engine's contract side whose downloads named as made on disk are
// run to their end first, so the engine holds their files made and complete;
// the others stay unstarted.
class FinishedDownloadsContractEngine : public UiEngineHostContractEngine
{
public:
    FinishedDownloadsContractEngine(AppEngineHost& host, const QString& sourcesFolder);

    qint64 addDownload(const QList<AbstractDownloadFileInfo>& files) override;

private:
    AppEngineHost& m_host;
};
