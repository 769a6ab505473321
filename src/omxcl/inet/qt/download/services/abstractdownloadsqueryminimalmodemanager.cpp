/*
 * Passes the state of a switch on to the final download builder, at construction and at each
 * change.
 */
#include "abstractdownloadsqueryminimalmodemanager.h"

#include "app/qt/qttoggleswitchobject.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"

AbstractDownloadsQueryMinimalModeManager::AbstractDownloadsQueryMinimalModeManager(
    QSharedPointer<QtToggleSwitchObject> modeSwitch, QSharedPointer<AbstractFinalDownloadBuilder> builder,
    QObject* parent)
    : QObject(parent), m_switch(std::move(modeSwitch)), m_builder(std::move(builder))
{
    if (m_switch)
        connect(m_switch.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &AbstractDownloadsQueryMinimalModeManager::applySwitch);
    // The signal reports later changes only, so the present state is applied here.
    applySwitch();
}

AbstractDownloadsQueryMinimalModeManager::~AbstractDownloadsQueryMinimalModeManager() = default;

void AbstractDownloadsQueryMinimalModeManager::applySwitch()
{
    // A missing switch counts as off; without a builder nothing happens.
    if (m_builder)
        m_builder->setQueryMinimalMode(m_switch && m_switch->isSwitchedOn());
}
