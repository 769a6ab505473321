#include "qtknownantivirusesmanager.h"

#include "qtlinuxstandardantivirusmanager.h"

QtKnownAntivirusesManager::QtKnownAntivirusesManager(bool onlyAvailable) : m_onlyAvailable(onlyAvailable)
{
}

QSharedPointer<QtAbstractAntivirusManager> QtKnownAntivirusesManager::antivirus(const QString& uid)
{
    QMutexLocker locker(&m_mutex);
    if (m_antiviruses.isEmpty())
        fillKnownAntiviruses();
    return m_antiviruses.value(uid);
}

QStringList QtKnownAntivirusesManager::knownAntiviruses()
{
    QMutexLocker locker(&m_mutex);
    if (m_antiviruses.isEmpty())
        fillKnownAntiviruses();
    return m_antiviruses.keys();
}

void QtKnownAntivirusesManager::fillKnownAntiviruses()
{
    m_antiviruses.clear();
    // The Windows products' rows have no program here. The ClamAV daemon's
    // client passes its descriptors so the daemon can read the user's files;
    // the stand-alone scanner scans folders given for several files.
    addAntivirus(QSharedPointer<QtLinuxStandardAntivirusManager>::create(
        QStringLiteral("ClamAV Daemon"), QStringLiteral("ClamAV Daemon"), QStringLiteral("clamdscan"), QString(),
        QStringLiteral("--fdpass --no-summary %path%")));
    addAntivirus(QSharedPointer<QtLinuxStandardAntivirusManager>::create(
        QStringLiteral("ClamAV"), QStringLiteral("ClamAV"), QStringLiteral("clamscan"), QString(),
        QStringLiteral("-r --no-summary %path%")));
}

void QtKnownAntivirusesManager::addAntivirus(const QSharedPointer<QtAbstractAntivirusManager>& antivirus)
{
    if (!antivirus || !antivirus->isSupported())
        return;
    if (m_onlyAvailable && !antivirus->isAvailable())
        return;
    const QString uid = antivirus->uid();
    if (uid.isEmpty())
        return;
    m_antiviruses.insert(uid, antivirus);
}
