/*
 * Tracks module states in memory: a watched module's change signal copies its state into m_states
 * and marks the uid in m_changed, and saveAll hands the marked ones to the subclass's saveState.
 */
#include "inet/qt/download/abstractdownloadsmodulesstatesserializer.h"

#include "inet/qt/download/abstractdownloadmodule.h"

AbstractDownloadsModulesStatesSerializer::AbstractDownloadsModulesStatesSerializer(QObject* parent)
    : QObject(parent)
{
}

AbstractDownloadsModulesStatesSerializer::~AbstractDownloadsModulesStatesSerializer() = default;

QByteArray AbstractDownloadsModulesStatesSerializer::savedState(const QString& uid) const
{
    return m_states.value(uid);
}

void AbstractDownloadsModulesStatesSerializer::watchModule(AbstractDownloadModule* module)
{
    connect(module, &AbstractDownloadModule::stateChanged, this,
            &AbstractDownloadsModulesStatesSerializer::onModuleStateChanged);
}

void AbstractDownloadsModulesStatesSerializer::loadAll()
{
    m_states = loadAllStates();
}

void AbstractDownloadsModulesStatesSerializer::saveAll()
{
    if (m_changed.isEmpty())
        return;
    // The set is emptied before the loop, so a failed uid can be put back into m_changed without
    // disturbing the set being walked.
    const QSet<QString> changed = std::exchange(m_changed, {});
    for (const QString& uid : changed) {
        // A refused write must not wait for the module's next change.
        if (!saveState(uid, m_states[uid]))
            m_changed.insert(uid);
    }
}

void AbstractDownloadsModulesStatesSerializer::onModuleStateChanged()
{
    // sender() is set only while a signal is being delivered to this slot; a plain call gets null
    // and does nothing.
    auto* module = qobject_cast<AbstractDownloadModule*>(sender());
    if (!module)
        return;
    const QString uid = module->uniqueId();
    // The state is copied now, so saving does not need the module, and several changes between two
    // saves cost one write.
    m_states[uid] = module->state();
    m_changed.insert(uid);
}
