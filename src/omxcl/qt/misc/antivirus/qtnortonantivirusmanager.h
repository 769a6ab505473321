#pragma once

#include "qtstandardantivirusmanager.h"

#include <QSharedPointer>

class QtAbstractRegistryValuesReader;

// Norton's "navw32.exe", found in the folder of its registered application.
class QtNortonAntivirusManager : public QtStandardAntivirusManager
{
public:
    explicit QtNortonAntivirusManager(QSharedPointer<QtAbstractRegistryValuesReader> reader = {});

    QString displayName() const override;
    // One argument: the path as given with one blank after it, as Norton takes it.
    QStringList arguments(const QString& filePath) const override;
};
