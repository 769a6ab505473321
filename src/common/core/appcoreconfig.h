#pragma once

#include <QSharedPointer>

#include "qt/misc/qtappconfigbase.h"

class PortableVersionManager;

// The application's folders: in portable mode all data (and so the logs and
// apps) lies in the portable data folder.
class AppCoreConfig : public QtAppConfigBase
{
public:
    AppCoreConfig(QSharedPointer<QtAppConfigBase> config, QSharedPointer<PortableVersionManager> portable);

    QDir roamingDataDir() const override;
    QDir localDataDir() const override;

private:
    QSharedPointer<QtAppConfigBase> m_config;
    QSharedPointer<PortableVersionManager> m_portable;
};

// Where the Deno runtime is installed.
QDir denoInstallDir(const QtAppConfigBase& config);
