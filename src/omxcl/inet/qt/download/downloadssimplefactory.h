#pragma once

#include "inet/qt/download/abstractdownloadssimplefactory.h"

#include <QSharedPointer>
#include <atomic>

class AbstractDownloadsModulesTools;

// The engine's downloads factory: a download of a named module or of the
// module that claims the source URL, with an id from the shared counter.
class DownloadsSimpleFactory : public AbstractDownloadsSimpleFactory
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    // Factories that share one counter never hand out the same id.
    DownloadsSimpleFactory(QSharedPointer<AbstractDownloadsModulesTools> tools, QSharedPointer<IdCounter> idCounter,
                           QObject* parent = nullptr);
    ~DownloadsSimpleFactory() override;

    std::unique_ptr<AbstractDownload> createDownload(bool preferWebModule, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override;
    bool isModuleAvailable(const QString& moduleUid) override;

private:
    QSharedPointer<AbstractDownloadsModulesTools> m_tools;
    QSharedPointer<IdCounter> m_idCounter;
};
