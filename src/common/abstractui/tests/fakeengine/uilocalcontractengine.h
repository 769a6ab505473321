#pragma once

#include "uicontractengine.h"

class UiFakeEngine;

// The contract checks' engine side for the local classes: the engine of the
// same process.
class UiLocalContractEngine : public UiContractEngine
{
public:
    explicit UiLocalContractEngine(UiFakeEngine& engine);

    qint64 addDownload(const QList<AbstractDownloadFileInfo>& files) override;
    void askFileExists(qint64 id, int fileIndex) override;
    AbstractDownloadPersistentInfo record(qint64 id) const override;
    QUrl buildableUrl(const QString& name) const override;

private:
    UiFakeEngine& m_engine;
};
