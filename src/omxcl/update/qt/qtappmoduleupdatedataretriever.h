#pragma once

#include "update/qt/moduleupdatedataretriever.h"

#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

class AbstractDownloadFactory;
class DataProvider;
class DownloadDataFileByUrlProvider;

// Downloads an update's installer into a file of the update folder.
class QtAppModuleUpdateDataRetriever : public ModuleUpdateDataRetriever
{
public:
    QtAppModuleUpdateDataRetriever(QSharedPointer<AbstractDownloadFactory> factory, const QUrl& url,
                                   const QStringList& originators, const QString& folder, const QString& fileName);
    ~QtAppModuleUpdateDataRetriever() override;

    bool retrieve() override;
    std::shared_ptr<OperationProgress> progress() const override;
    std::string errorText() const override;

    // The file of an earlier run, used without downloading.
    void setFile(const QString& path);
    std::shared_ptr<DataProvider> dataProvider() const;

private:
    std::shared_ptr<DownloadDataFileByUrlProvider> m_provider;
};
