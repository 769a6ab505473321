#pragma once

#include <QObject>
#include <QStringList>

class AbstractUiDownloadModule;

// The loaded downloads modules. A module's object stays the same while the
// module stays loaded; one whose module went is deleted after
// modulesUidsChanged.
class AbstractUiDownloadsModules : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList modulesUids READ modulesUids NOTIFY modulesUidsChanged)
public:
    explicit AbstractUiDownloadsModules(QObject* parent = nullptr);
    ~AbstractUiDownloadsModules() override;

    virtual QStringList modulesUids() const = 0;
    // Owned by this object; null for a uid no loaded module has.
    Q_INVOKABLE virtual AbstractUiDownloadModule* module(QString uid) = 0;

signals:
    void modulesUidsChanged();
};
