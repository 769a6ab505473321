#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class AbstractDownloadModule;
class QObject;

// What a module library hands out from downloadsModuleEntry: the uids it
// offers and the creation of a module from its saved state. Owned by the library.
class AbstractDownloadsModulesProvider
{
public:
    AbstractDownloadsModulesProvider() = default;
    AbstractDownloadsModulesProvider(const AbstractDownloadsModulesProvider&) = default;
    AbstractDownloadsModulesProvider& operator=(const AbstractDownloadsModulesProvider&) = default;
    virtual ~AbstractDownloadsModulesProvider();

    virtual QList<QString> uniqueIds() const = 0;
    // The caller owns the result; null when no module of that uid is made.
    virtual std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                                 QObject* parent) const = 0;
};

// QObject providers (a plug-in's) are found through qobject_cast.
Q_DECLARE_INTERFACE(AbstractDownloadsModulesProvider, "vlt.AbstractDownloadsModulesProvider")
