#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <memory>

class AbstractDownload;
struct AbstractDownloadPersistentInfo;

// Creates a download of any loaded module from a record.
class AbstractDownloadsSimpleFactory : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsSimpleFactory(QObject* parent = nullptr);
    ~AbstractDownloadsSimpleFactory() override;

    // The module: moduleUid, else the record's, else the web module for an
    // http(s) URL when preferred, else the engine's choice for the URL. An id
    // of -1 takes the next one of the engine's counter. Null when no module
    // results (error set: GenericError 6), the module creates nothing, or the
    // download refuses the record.
    virtual std::unique_ptr<AbstractDownload> createDownload(bool preferWebModule,
                                                             const AbstractDownloadPersistentInfo& info,
                                                             AbstractError* error, const QString& moduleUid,
                                                             qint64 id, QObject* parent) = 0;
    virtual bool isModuleAvailable(const QString& moduleUid) = 0;
};
