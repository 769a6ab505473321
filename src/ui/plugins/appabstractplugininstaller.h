#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <functional>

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
    using InfoAnswer = std::function<void(QSharedPointer<AppAbstractPluginInfo> info, AbstractError error)>;
    // queryInfo's answer, later on this object's thread and only while
    // context, an object of that thread, lives. This one reads at once; a kind
    // whose packages are slow to read reads them elsewhere.
    virtual void queryInfoInBackground(const QString& distributivePath, QObject* context, InfoAnswer answer);

public slots:
    virtual void installPlugin(QString distributivePath, QString destination, bool checkDangerousPermissions,
                               bool checkSignature) = 0;
    virtual void uninstallPlugin(QString path) = 0;

protected:
    // From any thread: the answer runs on this object's thread.
    void answerLater(QPointer<QObject> context, InfoAnswer answer, QSharedPointer<AppAbstractPluginInfo> info,
                     AbstractError error);

signals:
    void finished(bool install, QString distributivePath, QString destinationPath, AbstractError error,
                  QStringList dangerousPermissions);
};
