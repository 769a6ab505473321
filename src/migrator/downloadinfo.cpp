/*
 * Attaches a modifier to a download and asks it about filePath; without one, the name counts as
 * unmodified.
 */
#include "downloadinfo.h"

#include "abstractfilenamemodifier.h"

void DownloadInfo::setPartialFileNameModifier(const QSharedPointer<AbstractFileNameModifier>& modifier)
{
    m_partialFileNameModifier = modifier;
}

bool DownloadInfo::hasPartialFileName() const
{
    return m_partialFileNameModifier && m_partialFileNameModifier->isModified(filePath);
}
