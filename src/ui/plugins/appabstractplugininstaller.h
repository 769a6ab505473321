#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

class AppAbstractPluginInfo;

// Installs packages into folders and removes folders; each call ends with one finished().
class AppAbstractPluginInstaller : public QObject
{
    Q_OBJECT
public:
    explicit AppAbstractPluginInstaller(QObject* parent = nullptr);
    ~AppAbstractPluginInstaller() override;

    // Null, with error set, when the package cannot be read.
    virtual QSharedPointer<AppAbstractPluginInfo> queryInfo(const QString& distributivePath,
                                                            AbstractError& error) const = 0;

public slots:
    virtual void installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                               bool checkSignature) = 0;
    virtual void uninstallPlugin(QString path) = 0;

signals:
    void finished(bool install, QString distributivePath, QString destinationPath, AbstractError error,
                  QStringList dangerousPermissions);
};
