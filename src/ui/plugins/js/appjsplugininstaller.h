#pragma once

#include "appabstractplugininstaller.h"

#include <QByteArray>
#include <functional>

class QThread;

// Reads script plug-in packages (ZIP, "manifest.json" at the top), unpacks
// them into plug-in folders with the signature and permission checks, and
// removes plug-in folders. Installs and removals run on a worker thread of the
// installer's own, in the order asked; finished() comes on the installer's thread.
class AppJsPluginInstaller : public AppAbstractPluginInstaller
{
    Q_OBJECT
public:
    // A package unpacking to more than this is refused before anything is written.
    static constexpr qint64 maxUnpackedSize = 256LL * 1024 * 1024;
    // A larger "manifest.json" is not read.
    static constexpr qint64 maxManifestSize = 1024 * 1024;

    // Packages are checked against the PEM public key given.
    explicit AppJsPluginInstaller(QByteArray signingPublicKey, QObject* parent = nullptr);
    ~AppJsPluginInstaller() override;

    QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                    AbstractError& error) const override;
    // On the worker, after the work asked before it.
    void queryInfoInBackground(const QString& distributivePath, QObject* context, InfoAnswer answer) override;
    // The manifest bytes of a package; false when it has no readable top-level one.
    static bool readManifest(const QString& distributivePath, QByteArray& manifest);
    // The destination without trailing separators, followed by suffix.
    static QString siblingPath(const QString& destination, const QString& suffix);

public slots:
    void installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                       bool checkSignature) override;
    void uninstallPlugin(QString path) override;

protected:
    // One folder rename; a seam where no real rename can be made to fail.
    virtual bool renameFolder(const QString& from, const QString& to);

private:
    AbstractError install(const QString& distributivePath, const QString& destination, bool checkDangerousPermissions,
                          bool checkSignature, QStringList& dangerous);
    AbstractError replaceFolder(const QString& staging, const QString& destination);
    // Runs work on the worker, then its finished() here.
    void onWorker(std::function<void()> work);

    QByteArray m_signingPublicKey;
    QThread* m_worker = nullptr;
    QObject* m_workerAnchor = nullptr;
};
