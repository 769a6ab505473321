#pragma once

#include <QObject>
#include <QDateTime>
#include <QHash>
#include <QSharedPointer>
#include <QFile>
#include <atomic>

// The process-wide logger: filters lines by level and category bits and
// appends them to a file in the day folder of its start. All file work runs in
// the thread the logger lives in; calls from elsewhere are re-posted there.
class QtAppLogger : public QObject
{
    Q_OBJECT
public:
    explicit QtAppLogger(QObject* parent = nullptr);
    ~QtAppLogger() override;

    int verbosityLevel() const;
    void setVerbosityLevel(int level);
    quint64 categories() const;
    void setCategories(quint64 categories);
    // The level and category filter alone; safe from any thread.
    bool accepts(int verbosity, quint64 category) const;

public slots:
    void initialize(QString logsDir, QString logsFilesBaseName, bool separateLogFilePerThread,
                    bool logTimestamps, bool logThreadIds, int keepLogsDays);
    void log(int verbosity, qulonglong category, QString text);

private slots:
    void log2(int verbosity, qulonglong category, QString text, qulonglong threadId);

private:
    QString buildLogsPath();
    QString logFileName(quint64 threadId) const;
    bool removeExistingLogFiles();
    bool removeExistingLogFiles(const QString& subFolder);
    bool isOpenLogFile(const QString& path) const;

    bool m_initialized = false;
    bool m_separateLogFilePerThread = false;
    bool m_logTimestamps = false;
    bool m_logThreadIds = false;
    int m_keepLogsDays = 0;
    QDateTime m_startTime;
    QString m_logsDir;
    QString m_fileNameTemplate;
    QString m_dateFormat;
    QString m_timeFormat;
    QHash<quint64, QSharedPointer<QFile>> m_files;
    std::atomic<int> m_verbosityLevel{1};
    std::atomic<quint64> m_categories{~quint64(0)};
};
