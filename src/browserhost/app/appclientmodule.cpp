#include "appclientmodule.h"

#include "appcoreconfig.h"
#include "qt/misc/portablepathsmapper.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

AppClientModule::AppClientModule(QSharedPointer<AppCoreConfig> config, QSharedPointer<PortablePathsMapper> pathsMapper,
                                 QObject* parent)
    : QtAbstractComplexModule(parent), m_config(std::move(config)), m_pathsMapper(std::move(pathsMapper))
{
}

AppClientModule::~AppClientModule() = default;

void AppClientModule::initializeSelfBefore(bool init)
{
    if (init)
        m_settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QtAbstractComplexModule::initializeSelfBefore(init);
}

void AppClientModule::initializeSelfAfter(bool init)
{
    if (!init)
        m_settings.reset();
    QtAbstractComplexModule::initializeSelfAfter(init);
}
