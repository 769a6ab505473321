#pragma once

#include "qt/misc/abstractdependencyinstallmanager.h"

#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <functional>

class AbstractDownloadFactory;
class InstallerDownloader;
class QtPathEnvVarManager;
class QtSimpleRunningObjectWithResult;

// Installs one runtime: downloads its package, checks the package's SHA-256
// against the digest pinned for this version, then runs it or unpacks it,
// and at the end asks the dependency manager's check whether it worked.
class DownloadAndRunInstaller : public AbstractDependencyInstallManager
{
    Q_OBJECT
public:
    struct Instructions
    {
        enum Kind { Run = 0, Unpack = 1 };
        int kind = Run;
        QStringList arguments;
        QString folder;
        // Names inside `folder` made executable after unpacking: ZIP keeps no mode bits.
        QStringList executables;
    };
    using Check = std::function<void(AbstractError&)>;

    DownloadAndRunInstaller(QString name, QString version, QUrl firstUrl, QUrl secondUrl, Instructions instructions,
                            bool refreshPath, QSharedPointer<AbstractDownloadFactory> downloadFactory, Check check,
                            QSharedPointer<QtPathEnvVarManager> pathManager, QByteArray sha256Hex,
                            QString downloadFolder, QObject* parent = nullptr);
    ~DownloadAndRunInstaller() override;

    // Where packages are downloaded: a folder only the user can enter.
    static QString defaultDownloadFolder();

    InstallerComponent component() const override;
    int stage() const override { return m_stage; }
    int stageState() const override { return m_state; }
    AbstractError error() const override { return m_error; }

public slots:
    void install() override;
    void abort() override;

private slots:
    void onDownloaderRunning(bool isRunning);
    void onDownloaderProgress(qint64 current, qint64 total);
    void onInstallerRunning(bool isRunning);

private:
    void setStageState(int stage, int state);
    void fail(const AbstractError& error, const char* what);
    bool packageMatchesPin(const QString& path) const;

    QString m_name;
    QString m_version;
    QUrl m_firstUrl;
    QUrl m_secondUrl;
    Instructions m_instructions;
    bool m_refreshPath;
    Check m_check;
    QSharedPointer<QtPathEnvVarManager> m_pathManager;
    QByteArray m_sha256;
    QSharedPointer<InstallerDownloader> m_downloader;
    QSharedPointer<QtSimpleRunningObjectWithResult> m_installStep;
    QString m_packagePath;
    int m_stage = NotStarted;
    int m_state = Running;
    AbstractError m_error;
};
