#pragma once

#include "qt/process/qtprocesslaunchmanager.h"

#include <QMutex>

// The one place that knows where ffmpeg is and starts it. Reads ffmpeg's own
// progress report from its output and turns it into a duration and a position
// in seconds.
class QtFfmpegManager : public QtProcessLaunchManager
{
    Q_OBJECT
public:
    QtFfmpegManager(const QString& folder, const QString& exeName, QSharedPointer<QtProcessSandboxManager> sandboxManager,
                    QObject* parent = nullptr);

    QString ffmpegPath() const;
    QString ffmpegVersion() const;
    // Runs "ffmpeg -version" (blocking, up to 30 s) when asked to or when never done.
    bool isFfmpegInstalled(bool recheck);
    bool isMp3LamePresent(bool recheck);

    static int idealFfmpegCount();
    static int secondsFromFfmpegTimeString(const QString& text);
    static QString secondsToFfmpegString(int seconds);

signals:
    void duration(int id, int seconds);

public slots:
    void launchFfmpeg(int id, QStringList args, QString workingDir, bool useQueue, int maxRunningProcessesInQueue = 1);
    // Runs ffmpeg on one input to learn its duration.
    void launchFfmpeg(int id, QString file, bool useQueue);

private slots:
    void onFfmpegLaunching(int id);
    void onDataFromFfmpeg(int id, QByteArray data);
    void onFfmpegFinished(int id);

private:
    struct RunningFfmpegRecord
    {
        QString pendingText;
        int durationSeconds = -1;
    };

    void processData(int id, RunningFfmpegRecord& record, const QString& text);

    QString ffmpegExePath;
    std::atomic<int> installedState{0};
    std::atomic<bool> mp3LameFlag{false};
    mutable QMutex versionMutex;
    QString versionText;
    QHash<int, RunningFfmpegRecord> runningFfmpegs;
};
