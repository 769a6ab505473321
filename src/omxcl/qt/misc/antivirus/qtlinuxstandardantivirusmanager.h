#pragma once

#include "qtstandardantivirusmanager.h"

// A scanner installed at a known place or, without a folder, found on PATH.
class QtLinuxStandardAntivirusManager : public QtStandardAntivirusManager
{
public:
    QtLinuxStandardAntivirusManager(const QString& uid, const QString& displayName, const QString& executableName,
                                    const QString& folder, const QString& argumentsTemplate);

    QString uid() const override { return m_uid; }
    QString displayName() const override { return m_displayName; }

private:
    QString m_uid;
    QString m_displayName;
};
