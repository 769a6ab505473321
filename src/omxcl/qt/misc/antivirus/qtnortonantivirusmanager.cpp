/*
 * Finds the program's folder once, in the constructor, from a registry value that serves as a
 * command line. When that fails the path stays empty and the base class reports the scanner as
 * unavailable.
 */
#include "qtnortonantivirusmanager.h"

#include "qtabstractregistryvaluesreader.h"

QtNortonAntivirusManager::QtNortonAntivirusManager(QSharedPointer<QtAbstractRegistryValuesReader> reader)
{
    bool keyOpened = false;
    setExecutablePath((reader ? reader : QtAbstractRegistryValuesReader::platformReader())
                          ->programBesideCommand(QtAbstractRegistryValuesReader::ClassesRoot,
                                                 QStringLiteral("Applications\\NortonSecurity.exe"),
                                                 QStringLiteral("TaskbarGroupIcon"), QStringLiteral("navw32.exe"),
                                                 &keyOpened));
}

QString QtNortonAntivirusManager::displayName() const
{
    return QStringLiteral("Norton");
}

QStringList QtNortonAntivirusManager::arguments(const QString& filePath) const
{
    // Replaces the template mechanism of the base class, so a template set on this object has no
    // effect here.
    return {filePath + QLatin1Char(' ')};
}
