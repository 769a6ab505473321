/*
 * Decides from two registry values and the program file whether the scanner can be used, and
 * builds its fixed argument list. Nothing is cached but the reader, so policy, service and file
 * are looked at again on each call.
 */
#include "qtwindowsdefenderantivirusmanager.h"

#include "programfilesfolder.h"
#include "qtabstractregistryvaluesreader.h"

#include <QFileInfo>

QtWindowsDefenderAntivirusManager::QtWindowsDefenderAntivirusManager(
    QSharedPointer<QtAbstractRegistryValuesReader> reader)
    : m_reader(reader ? reader : QtAbstractRegistryValuesReader::platformReader())
{
}

QString QtWindowsDefenderAntivirusManager::uid() const
{
    return displayName();
}

QString QtWindowsDefenderAntivirusManager::displayName() const
{
    return QStringLiteral("Windows Defender Antivirus");
}

bool QtWindowsDefenderAntivirusManager::isAvailable() const
{
    using Reader = QtAbstractRegistryValuesReader;
    quint32 value = 0;
    // A missing or mistyped value does not rule the scanner out; only a policy value that was read
    // and is not 0 does.
    if (m_reader->readDword(Reader::LocalMachine,
                            QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows Advanced Threat Protection"),
                            QStringLiteral("ForceDefenderPassiveMode"), &value) &&
        value != 0)
        return false;
    // Among Windows service start types, 3 means on demand and 4 disabled.
    if (m_reader->readDword(Reader::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\WinDefend"),
                            QStringLiteral("Start"), &value) &&
        (value == 3 || value == 4))
        return false;
    return QFileInfo(executablePath()).isFile();
}

QString QtWindowsDefenderAntivirusManager::executablePath() const
{
    return programFilesFolder() + QStringLiteral("/Windows Defender/MpCmdRun.exe");
}

QStringList QtWindowsDefenderAntivirusManager::arguments(const QString& filePath) const
{
    // Scan type 3 is the custom scan, the one that takes a path after -File.
    return {QStringLiteral("-scan"), QStringLiteral("-scantype"), QStringLiteral("3"), QStringLiteral("-File"),
            filePath};
}
