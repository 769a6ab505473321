/*
 * Remembers the last stored PATH it read, so that a committing update can merge it with the new
 * one.
 */
#include "qt/misc/qtpathenvvarmanager.h"

#include "qt/misc/qtpathvariable.h"

QtPathEnvVarManager::QtPathEnvVarManager(StoredPathReader reader, QObject* parent)
    : QObject(parent), m_reader(std::move(reader))
{
}

void QtPathEnvVarManager::update(bool commitChanges)
{
    const QString now = m_reader ? m_reader() : QString();
    // An empty reading leaves the process PATH and the remembered value unchanged.
    if (now.isEmpty())
        return;
    if (commitChanges)
        QtPathVariable::setSystemPathVariable(QtPathVariable::mergePathLists(now, m_lastStoredPath));
    m_lastStoredPath = now;
}
