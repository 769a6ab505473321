#pragma once

#include <QDir>

// Where the application keeps its data and logs. A derived configuration that
// moves the local data folder (portable mode) moves the logs and apps with it.
class QtAppConfigBase
{
public:
    virtual ~QtAppConfigBase();
    virtual QDir roamingDataDir() const;
    virtual QDir localDataDir() const;
    virtual QDir logsDir() const;
    virtual QDir appsDir() const;
};
