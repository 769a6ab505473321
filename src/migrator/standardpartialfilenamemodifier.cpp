/*
 * Appends or removes an extension held without its leading dot. An empty extension leaves names
 * unchanged.
 */
#include "standardpartialfilenamemodifier.h"

StandardPartialFileNameModifier::StandardPartialFileNameModifier(const QString& extension)
    : m_extension(extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension)
{
}

bool StandardPartialFileNameModifier::isModified(const QString& fileName) const
{
    if (m_extension.isEmpty())
        return false;
    return fileName.endsWith(QLatin1Char('.') + m_extension, Qt::CaseSensitive);
}

QString StandardPartialFileNameModifier::modify(const QString& fileName, bool add) const
{
    // Asking for the state the name already has changes nothing, so the extension is never
    // doubled.
    if (m_extension.isEmpty() || add == isModified(fileName))
        return fileName;
    if (add)
        return fileName + QLatin1Char('.') + m_extension;
    // With "part", "a.zip.part" loses 4 + 1 characters and becomes "a.zip".
    return fileName.left(fileName.size() - (m_extension.size() + 1));
}
