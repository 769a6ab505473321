/*
 * Answers QML's questions about antivirus scanners from a shared manager, with empty results when
 * there is none.
 */
#include "cppqmlknownantiviruses.h"

#include "qt/misc/antivirus/qtabstractantivirusmanager.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"

CppQmlKnownAntiviruses::CppQmlKnownAntiviruses(QSharedPointer<QtKnownAntivirusesManager> manager, QObject* parent)
    : QObject(parent), m_manager(std::move(manager))
{
}

QStringList CppQmlKnownAntiviruses::uids() const
{
    return m_manager ? m_manager->knownAntiviruses() : QStringList();
}

QString CppQmlKnownAntiviruses::antivirusDisplayName(const QString& uid) const
{
    if (!m_manager)
        return {};
    const auto antivirus = m_manager->antivirus(uid);
    // The lookup can come back null, which QML gets as an empty name.
    return antivirus ? antivirus->displayName() : QString();
}
