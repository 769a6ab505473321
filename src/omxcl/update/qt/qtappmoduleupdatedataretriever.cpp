#include "update/qt/qtappmoduleupdatedataretriever.h"

#include "inet/qt/download/abstractdownloadfactory.h"
#include "update/qt/downloaddatafilebyurlprovider.h"

QtAppModuleUpdateDataRetriever::QtAppModuleUpdateDataRetriever(QSharedPointer<AbstractDownloadFactory> factory,
                                                               const QUrl& url, const QStringList& originators,
                                                               const QString& folder, const QString& fileName)
    : m_provider(std::make_shared<DownloadDataFileByUrlProvider>(std::move(factory), url, originators, folder,
                                                                 fileName))
{
}

QtAppModuleUpdateDataRetriever::~QtAppModuleUpdateDataRetriever() = default;

bool QtAppModuleUpdateDataRetriever::retrieve()
{
    return m_provider->provide();
}

std::shared_ptr<OperationProgress> QtAppModuleUpdateDataRetriever::progress() const
{
    // The provider's one progress object, kept alive with the provider.
    return std::shared_ptr<OperationProgress>(m_provider, m_provider->progress());
}

std::string QtAppModuleUpdateDataRetriever::errorText() const
{
    return m_provider->errorText();
}

void QtAppModuleUpdateDataRetriever::setFile(const QString& path)
{
    m_provider->setPresetPath(path);
}

std::shared_ptr<DataProvider> QtAppModuleUpdateDataRetriever::dataProvider() const
{
    return m_provider;
}
