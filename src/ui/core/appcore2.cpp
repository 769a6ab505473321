#include "appcore2.h"

#include "app/qt/qtqobjectstracker.h"
#include "appcore.h"
#include "commonappcorehelper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "qt/misc/complexdependencymanager.h"
#include "qtapplogstream.h"

AppCore2::AppCore2(QSharedPointer<AppCore> appCore, QSharedPointer<AbstractDownloadsModules> downloadsModules,
                   QObject* parent)
    : QtAbstractModule(parent), m_appCore(std::move(appCore)), m_downloadsModules(std::move(downloadsModules))
{
}

AppCore2::~AppCore2() = default;

void AppCore2::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[AppCore2]: initialize(" << int(init) << ") started";
    if (init) {
        const auto helper = m_appCore ? m_appCore->coreHelper() : QSharedPointer<CommonAppCoreHelper>();
        if (helper && (helper->pythonManager() || helper->denoManager())) {
            // The runtimes' own dependency managers join it with the plug-ins.
            m_dependencyManager = makeTrackedQObject<ComplexDependencyManager>();
        }
    } else {
        m_dependencyManager.reset();
    }
    OMX_LOG_DEFAULT << "[AppCore2]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
