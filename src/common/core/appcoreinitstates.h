#pragma once

#include <QMutex>
#include <QString>

// Two diagnostic texts of the start-up, reported to the maker's services:
// why storing the installation id failed, and how the database opened.
class AppCoreInitStates
{
public:
    QString uuidState() const;
    void setUuidState(const QString& text);
    QString dbInitState() const;
    void setDbInitState(const QString& text);

private:
    mutable QMutex m_mutex;
    QString m_uuidState;
    QString m_dbInitState;
};
