#pragma once

#include "qtabstractantivirusmanager.h"

#include <QSharedPointer>

class QtAbstractRegistryValuesReader;

// Microsoft Defender's command-line scanner; it is usable unless a policy
// keeps Defender passive or its service is off (asked at every call).
class QtWindowsDefenderAntivirusManager : public QtAbstractAntivirusManager
{
public:
    explicit QtWindowsDefenderAntivirusManager(QSharedPointer<QtAbstractRegistryValuesReader> reader = {});

    QString uid() const override;
    QString displayName() const override;
    bool isAvailable() const override;
    QString executablePath() const override;
    // The path is the fifth argument, as given.
    QStringList arguments(const QString& filePath) const override;

private:
    QSharedPointer<QtAbstractRegistryValuesReader> m_reader;
};
