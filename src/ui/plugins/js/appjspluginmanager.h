#pragma once

#include "appabstractpluginmanager.h"

#include <QByteArray>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

class AbstractDependencyManager;
class AbstractDownloadsModules;
class AppJsPluginInfo;

// Brings one installed script plug-in into the engine as a modules pack
// named by its uuid, and takes it out again.
class AppJsPluginManager : public AppAbstractPluginManager
{
    Q_OBJECT
public:
    static constexpr int maxApiVersion = 9;
    static constexpr int maxFeaturesLevel = 3;

    // Signatures are checked against the PEM public key given.
    AppJsPluginManager(QSharedPointer<AppJsPluginInfo> info, QSharedPointer<AbstractDownloadsModules> modules,
                       QSharedPointer<AbstractDependencyManager> dependencyManager, QString tmpRoot,
                       bool devAllowedPathsIgnoreSign, QByteArray signingPublicKey, QObject* parent = nullptr);
    ~AppJsPluginManager() override;

    const AppAbstractPluginInfo* info() const override;
    int state() const override { return m_state; }
    AbstractError error() const override { return m_error; }
    bool isOk() const override { return true; }
    QString path() const override;
    QStringList downloadsModulesUids() const override;
    bool isSigned() const override;
    bool checkSignature() override;

    const QSharedPointer<AppJsPluginInfo>& jsInfo() const { return m_info; }

public slots:
    void loadPlugin() override;
    void unloadPlugin() override;
    void reload() override;

private slots:
    void onLoadDownloadsModulesPackFinished(QString name, AbstractError error);
    void onUnloadDownloadsModulesPackFinished(QString name);
    void onDependencyInstalled();

private:
    // What the pack's modules were made from; a change needs a new pack.
    struct PackInputs
    {
        QStringList scripts;
        QSet<QString> permissions;
        QStringList allowedPaths;
        bool mediaParser = false;
        bool playlistParser = false;
        bool operator==(const PackInputs&) const = default;
    };
    PackInputs packInputs() const;
    void setState(int state);
    void startUnload();
    void failLoad(const char* reason, AbstractError error);
    // A module that stops answering (its scripts ran past their bound) shows as this plug-in's error.
    void watchModules();
    QString uuid() const;

    QSharedPointer<AppJsPluginInfo> m_info;
    QSharedPointer<AbstractDownloadsModules> m_modules;
    QSharedPointer<AbstractDependencyManager> m_dependencyManager;
    QString m_tmpRoot;
    bool m_devAllowedPathsIgnoreSign;
    QByteArray m_signingPublicKey;
    int m_state = NotLoaded;
    AbstractError m_error;
    bool m_hasSignatureFile = false;
    int m_signatureCheck = -1;
    // A reload found new pack inputs while the pack was loading or loaded.
    bool m_repackPending = false;
};
