#pragma once

#include "uicontractengine.h"

#include <QString>
#include <atomic>

class AppEngineHost;

// The contract checks' engine side on the real engine of this process: a
// started engine host over a temporary home, whose downloads are copies of
// local files made by the local-files module library.
class UiEngineHostContractEngine : public UiContractEngine
{
public:
    UiEngineHostContractEngine(AppEngineHost& host, QString sourcesFolder);

    // A copy of a local file of the first file's name, built and added by the
    // engine's build-and-add, not started.
    qint64 addDownload(const QList<AbstractDownloadFileInfo>& files) override;
    // Puts a file where the download writes and starts it with the reaction "ask".
    void askFileExists(qint64 id, int fileIndex) override;
    AbstractDownloadPersistentInfo record(qint64 id) const override;
    QUrl buildableUrl(const QString& name) const override;

private:
    AppEngineHost& m_host;
    QString m_sourcesFolder;
    std::atomic<qint64> m_nextJobId {900000};
};
