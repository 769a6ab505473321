#pragma once

#include <QHash>
#include <QMutex>
#include <QSharedPointer>
#include <QStringList>

class QtAbstractAntivirusManager;

// The scanners known to be on this computer, by uid. Filled at first use
// (and again whenever it is found empty); usable from any thread.
class QtKnownAntivirusesManager
{
public:
    explicit QtKnownAntivirusesManager(bool onlyAvailable);

    QSharedPointer<QtAbstractAntivirusManager> antivirus(const QString& uid);
    QStringList knownAntiviruses();

private:
    void fillKnownAntiviruses();
    void addAntivirus(const QSharedPointer<QtAbstractAntivirusManager>& antivirus);

    bool m_onlyAvailable;
    QMutex m_mutex;
    QHash<QString, QSharedPointer<QtAbstractAntivirusManager>> m_antiviruses;
};
