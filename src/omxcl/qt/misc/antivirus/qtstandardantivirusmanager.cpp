/*
 * Holds a program path and an argument template that subclasses or callers set, and turns a path
 * to scan into an argument list.
 */
#include "qtstandardantivirusmanager.h"

#include "qt/process/splitcommandlineargs.h"

#include <QDir>
#include <QFileInfo>

bool QtStandardAntivirusManager::isAvailable() const
{
    // The empty path is what a failed lookup leaves; the disk is asked anew at each call.
    return !m_executablePath.isEmpty() && QFileInfo::exists(m_executablePath);
}

QString QtStandardAntivirusManager::executablePath() const
{
    return m_executablePath;
}

QStringList QtStandardAntivirusManager::arguments(const QString& filePath) const
{
    const QString nativePath = QDir::toNativeSeparators(filePath);
    // Splitting comes before filling in: "-s %path%" with "/a b" gives the two arguments "-s" and
    // "/a b".
    QStringList result = splitCommandLineArgs(m_argumentsTemplate);
    for (QString& argument : result)
        argument.replace(QLatin1String("%path%"), nativePath);
    return result;
}

void QtStandardAntivirusManager::setExecutablePath(const QString& path)
{
    m_executablePath = path;
}

void QtStandardAntivirusManager::setArgumentsTemplate(const QString& argumentsTemplate)
{
    // A refused template leaves the earlier one in force, so the stored template keeps its
    // placeholder.
    if (argumentsTemplate == m_argumentsTemplate || !argumentsTemplate.contains(QLatin1String("%path%")))
        return;
    m_argumentsTemplate = argumentsTemplate;
}

QString QtStandardAntivirusManager::programInFolder(const QString& folder, const QString& fileName)
{
    const bool endsWithSeparator = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    return folder + (endsWithSeparator ? QString() : QStringLiteral("/")) + fileName;
}
