#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QStringList>

class AppAbstractPluginInfo;

// One installed plug-in: its load state in the engine and its signature.
class AppAbstractPluginManager : public QObject
{
    Q_OBJECT
public:
    enum State { NotLoaded = 0, MissingComponents = 1, Loading = 2, Loaded = 3, LoadFailed = 4, Unloading = 5 };

    explicit AppAbstractPluginManager(QObject* parent = nullptr);
    ~AppAbstractPluginManager() override;

    // Owned by the manager, valid as long as it.
    virtual const AppAbstractPluginInfo* info() const = 0;
    virtual int state() const = 0;
    virtual AbstractError error() const = 0;
    // Nothing calls it; kept for the interface's order.
    virtual bool isOk() const = 0;
    virtual QString path() const = 0;
    virtual QStringList downloadsModulesUids() const = 0;
    // The known signature state, without checking.
    virtual bool isSigned() const = 0;
    // Checks at most once and answers it.
    virtual bool checkSignature() = 0;

public slots:
    virtual void loadPlugin() = 0;
    virtual void unloadPlugin() = 0;
    virtual void reload() = 0;

signals:
    void stateChanged();
    void infoChanged();
};
