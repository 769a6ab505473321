/*
 * Looks the scanner up once, in the constructor, through the given reader or else the platform's
 * own. Without a usable command value the path stays empty, and the base class reports the scanner
 * as unavailable.
 */
#include "qtkasperskyantivirusmanager.h"

#include "qtabstractregistryvaluesreader.h"

QtKasperskyAntivirusManager::QtKasperskyAntivirusManager(QSharedPointer<QtAbstractRegistryValuesReader> reader)
{
    bool keyOpened = false;
    // The empty name selects the key's default value, which holds the open command.
    setExecutablePath((reader ? reader : QtAbstractRegistryValuesReader::platformReader())
                          ->programBesideCommand(QtAbstractRegistryValuesReader::ClassesRoot,
                                                 QStringLiteral("AVP\\shell\\open\\command"), QString(),
                                                 QStringLiteral("avp.com"), &keyOpened));
    // Set even when the value is unusable.
    if (keyOpened)
        setArgumentsTemplate(QStringLiteral("scan %path%"));
}

QString QtKasperskyAntivirusManager::displayName() const
{
    return QStringLiteral("Kaspersky Anti-Virus");
}
