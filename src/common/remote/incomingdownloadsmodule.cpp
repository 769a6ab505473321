/*
 * Offers the id counter and the requests keeper from initialize(true) until initialize(false)
 * drops them. The counter also stays in m_idCounter, so a second start goes on counting instead of
 * repeating ids.
 */
#include "incomingdownloadsmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "qtapplogstream.h"

IncomingDownloadsModule::IncomingDownloadsModule(QSharedPointer<IdCounter> idCounter, QObject* parent)
    : QtAbstractModule(parent), m_idCounter(std::move(idCounter))
{
}

IncomingDownloadsModule::~IncomingDownloadsModule() = default;

void IncomingDownloadsModule::initialize(bool init)
{
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[IncomingDownloadsModule]: initialize(" << int(init) << ") started";
    if (init)
    {
        m_requestIdSource = m_idCounter;
        m_requestsKeeper = makeTrackedQObject<AbstractNewDownloadsRequestsKeeper>();
    }
    else
    {
        // Only this module's references go: whoever copied the pointer keeps the keeper alive.
        m_requestsKeeper.reset();
        m_requestIdSource.reset();
    }
    OMX_LOG_DEFAULT << "[IncomingDownloadsModule]: initialize(" << int(init) << ") finished";
    setInitializeRunning(false, init);
}
