#pragma once

#include <QString>
#include <QStringList>

// A command-line antivirus scanner installed on the computer: the program to
// run and the arguments that make it scan a file or folder.
class QtAbstractAntivirusManager
{
public:
    virtual ~QtAbstractAntivirusManager();
    // The key in the known-scanners table and in the settings.
    virtual QString uid() const;
    virtual QString displayName() const = 0;
    virtual bool isAvailable() const = 0;
    virtual QString executablePath() const = 0;
    virtual QStringList arguments(const QString& filePath) const = 0;
    virtual bool isSupported() const;
};
