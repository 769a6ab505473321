#pragma once

#include "app/qt/baseqtclassfactory.h"
#include "inet/qt/download/abstractdownload.h"

#include <QObject>

// The Qt face of a class factory of downloads, so that it can be moved to a
// thread and cast by name.
class AbstractDownloadFactory : public QObject, public BaseQtClassFactory<AbstractDownload>
{
    Q_OBJECT
public:
    explicit AbstractDownloadFactory(QObject* parent = nullptr);
    ~AbstractDownloadFactory() override;
};
