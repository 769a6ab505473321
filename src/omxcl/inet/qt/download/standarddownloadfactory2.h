#pragma once

#include "inet/qt/download/abstractdownloadfactory.h"
#include "inet/qt/download/downloadssimplefactory.h"

#include <QSharedPointer>
#include <QString>

class AbstractDownloadsModulesTools;

// Downloads of one module, each with the next id of the engine's shared
// counter; null while that module is not loaded.
class StandardDownloadFactory2 : public AbstractDownloadFactory
{
public:
    StandardDownloadFactory2(QSharedPointer<AbstractDownloadsModulesTools> tools, QString moduleUid,
                             QSharedPointer<DownloadsSimpleFactory::IdCounter> downloadIdCounter,
                             QObject* parent = nullptr);
    ~StandardDownloadFactory2() override;

    using AbstractDownloadFactory::create;
    std::unique_ptr<AbstractDownload> create(QObject* parent) override;

private:
    QSharedPointer<AbstractDownloadsModulesTools> m_tools;
    QString m_moduleUid;
    QSharedPointer<DownloadsSimpleFactory::IdCounter> m_downloadIdCounter;
};
