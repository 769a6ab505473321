/*
 * Passes each call on to a list of tuners in the order they were added, so that several act as
 * one.
 */
#include "abstractdownloadpersistentinfocomplextuner.h"

void AbstractDownloadPersistentInfoComplexTuner::addTuner(AbstractDownloadPersistentInfoTuner* tuner)
{
    // Null is dropped here because the loops below dereference entries unchecked.
    if (tuner)
        m_tuners.emplace_back(tuner);
}

bool AbstractDownloadPersistentInfoComplexTuner::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                                      QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    bool changed = false;
    // The call stands left of || so that later tuners still run once one has reported a change;
    // each gets info and accInfo as the earlier ones left them.
    for (const auto& tuner : m_tuners)
        changed = tuner->tune(id, info, accInfo) || changed;
    return changed;
}

void AbstractDownloadPersistentInfoComplexTuner::onUserChangedSettings(
    qint64 id, const AbstractDownloadPersistentInfo& info, QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
    quint64 infoFields)
{
    for (const auto& tuner : m_tuners)
        tuner->onUserChangedSettings(id, info, accInfo, infoFields);
}
