#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractcomplexmodule.h"

class AppCoreConfig;
class PortablePathsMapper;
class QtAppSettingsInMemoryManager;

// The host's link to the main program, in its first form: it holds an empty
// settings mirror and never connects; the connection and the mirror's
// filling come with the client parts.
class AppClientModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    AppClientModule(QSharedPointer<AppCoreConfig> config, QSharedPointer<PortablePathsMapper> pathsMapper,
                    QObject* parent = nullptr);
    ~AppClientModule() override;

    QSharedPointer<QtAppSettingsInMemoryManager> settings() const { return m_settings; }
    bool isServerConnected() const { return false; }

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

private:
    QSharedPointer<AppCoreConfig> m_config;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<QtAppSettingsInMemoryManager> m_settings;
};
