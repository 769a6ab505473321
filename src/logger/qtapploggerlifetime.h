#pragma once

#include <QObject>
#include <QString>

class QThread;

// Starts the process-wide logger in a thread of its own ("Logger thread") and
// stops it so that every line queued before the stop is written.
class QtAppLoggerLifetime : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString logsDir;
        QString baseName;
        int verbosityLevel = 1;
        quint64 categories = 1;
        bool separateLogFilePerThread = false;
        bool logTimestamps = true;
        bool logThreadIds = true;
        int keepLogsDays = 1;
    };

    explicit QtAppLoggerLifetime(QObject* parent = nullptr);
    ~QtAppLoggerLifetime() override;

    // Reads "logVerbosityLevel" and "logCategories" from an INI file; 1 when
    // absent or not a number.
    static void readLevelsFromIni(const QString& iniPath, Options& options);

    void start(const Options& options);
    // Waits until the logger thread has handled every queued call, then
    // deletes the logger and ends the thread.
    void stop();

private:
    QThread* m_thread = nullptr;
};
