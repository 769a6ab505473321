#pragma once

#include "app/qt/abstracterror.h"
#include "qt/misc/abstractdependencymanager.h"

#include <QSharedPointer>

class AbstractDownloadFactory;
class DownloadAndRunInstaller;
class QSettings;
class QtDenoManager;

// The Deno runtime of script plug-ins: found on PATH, installed by unpacking
// the release ZIP into the Deno folder once its SHA-256 equals the pinned one.
class DenoDependencyManager : public AbstractDependencyManager
{
    Q_OBJECT
public:
    static constexpr const char* kVersion = "2.7.7";

    // Where the package comes from; hosts are "https://name[:port]".
    struct Source
    {
        QString host;
        QString mirrorHost;
        // Hex SHA-256 of this version's package; empty: nothing to install.
        QByteArray sha256;
    };
    // INI keys "runtimes/denoHost", "runtimes/denoMirrorHost" and
    // "runtimes/denoSha256_<version>".
    static Source sourceFromSettings(const QSettings* settings);
    static QString packageName();

    DenoDependencyManager(QSharedPointer<QtDenoManager> denoManager,
                          QSharedPointer<AbstractDownloadFactory> downloadFactory, QString denoFolder, Source source,
                          QString downloadFolder, QObject* parent = nullptr);
    ~DenoDependencyManager() override;

    bool isKnownDependency(const DependencyInfo& dependency) const override;
    bool checkDependency(const DependencyInfo& dependency) const override;
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& dependency) const override;
    QUrl dependencyIconUrl(const DependencyInfo& dependency) const override;
    QString dependencyDescription(const DependencyInfo& dependency) const override;
    QUrl dependencyWebPageUrl(const DependencyInfo& dependency) const override;
    QString dependencyInstallHint(const DependencyInfo& dependency) const override;

private:
    void checkInstalled(AbstractError& error);

    QSharedPointer<QtDenoManager> m_denoManager;
    QString m_denoFolder;
    QString m_version;
    bool m_hasPin;
    QSharedPointer<DownloadAndRunInstaller> m_installer;
};
