#pragma once

#include "qtabstractantivirusmanager.h"

// A scanner run as a program with an argument template in which "%path%"
// stands for what to scan.
class QtStandardAntivirusManager : public QtAbstractAntivirusManager
{
public:
    bool isAvailable() const override;
    QString executablePath() const override;
    // The template is split first; the path, unchanged but for native
    // separators, then takes the place of "%path%" inside its argument, so
    // blanks, quotes or a leading "-" in it never make more arguments.
    QStringList arguments(const QString& filePath) const override;

    void setExecutablePath(const QString& path);
    // Ignored unless the template holds "%path%".
    void setArgumentsTemplate(const QString& argumentsTemplate);
    QString argumentsTemplate() const { return m_argumentsTemplate; }

protected:
    // The folder, "/" unless it ends with a separator, and the file name.
    static QString programInFolder(const QString& folder, const QString& fileName);

private:
    QString m_executablePath;
    QString m_argumentsTemplate = QStringLiteral("%path%");
};
