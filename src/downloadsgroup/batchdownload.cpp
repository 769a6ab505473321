/*
 * Keeps the record of a batch parent and answers commands without any transfer. The constructor,
 * setInfo and updateInfoFields end in forceOwnFields, so a record from elsewhere cannot take away
 * the uid or the forced flags. doCommand runs its whole cycle before it returns.
 */
#include "batchdownload.h"

const QString BatchDownload::ModuleUid = QStringLiteral("downloadsgroup");

BatchDownload::BatchDownload(qint64 id, QObject* parent) : AbstractDownload(id, parent)
{
    forceOwnFields();
}

BatchDownload::~BatchDownload() = default;

const QtConnectionsMap& BatchDownload::connectionsMap() const
{
    static const QtConnectionsMap none;
    return none;
}

void BatchDownload::forceOwnFields()
{
    m_info.moduleUid = ModuleUid;
    m_info.flags |= ForcedFlags;
}

bool BatchDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    forceOwnFields();
    emit changed(false);
    return true;
}

bool BatchDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                     BitFlagsUpdateMode mode)
{
    // False means that no field changed, so the forced values still stand and no signal is due.
    if (m_info.updateFields(info, fields, mode)) {
        forceOwnFields();
        emit changed(false);
    }
    return true;
}

void BatchDownload::clearLastError()
{
    if (m_info.lastError->code == 0)
        return;
    m_info.setLastError(AbstractError());
    emit changed(false);
}

void BatchDownload::doCommand(AbstractDownloadCommand cmd)
{
    if (cmd != AdcQueryInfo && cmd != AdcQueryInfo2 && cmd != AdcStart)
        return;
    // A listener to the signals below may send a command from its slot; such a nested call is
    // dropped.
    if (m_running)
        return;
    m_running = true;
    emit running(true);
    if (cmd == AdcStart && !m_info.isFinished()) {
        m_info.setFinished(true, true);
        emit changed(false);
    }
    // Cleared before the signal, so that a listener asking isRunning gets the same answer as the
    // signal gives.
    m_running = false;
    emit running(false);
}
