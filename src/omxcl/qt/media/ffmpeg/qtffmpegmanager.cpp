/*
 * Starts ffmpeg through the base class and reads its console output as it arrives. For each
 * launched id a record is made on launching, fed by onDataFromFfmpeg() and removed by
 * onFfmpegFinished(). The output is cut into complete lines, from which processData() first takes
 * the duration and then, in later calls, the position. Separately, isFfmpegInstalled() runs the
 * program once to learn its version and whether it has the LAME encoder, and keeps the answers for
 * later calls.
 */
#include "qt/media/ffmpeg/qtffmpegmanager.h"

#include "fs/qt/utils.h"

#include <QRegularExpression>
#include <QThread>
#include <cstdio>

namespace {

// Four groups: hours, minutes, seconds and a fraction of two or three digits. It must stay above
// the two expressions below, which are built from it during static initialisation, in order of
// definition.
const QString ffmpegTimePattern = QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d).(\\d\\d\\d?)");
const QRegularExpression durationRegex(QStringLiteral("Duration *: *") + ffmpegTimePattern);
const QRegularExpression timeRegex(QStringLiteral("time *= *") + ffmpegTimePattern);

// ffmpeg prints hundredths; only a third digit of 5 or more rounds up.
int secondsOfMatch(const QRegularExpressionMatch& m)
{
    // -1 lies below every real time, so callers can simply compare.
    if (!m.hasMatch())
        return -1;
    for (int g = 1; g <= 4; ++g) {
        if (m.capturedStart(g) < 0)
            return -1;
    }
    int seconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
    // "00:01:05.500" gives 66, while "00:01:05.99" gives 65, as two digits never reach 500.
    if (m.captured(4).toInt() >= 500)
        seconds += 1;
    return seconds;
}

} // namespace

QtFfmpegManager::QtFfmpegManager(const QString& folder, const QString& exeName,
                                 QSharedPointer<QtProcessSandboxManager> sandboxManager, QObject* parent)
    : QtProcessLaunchManager(std::move(sandboxManager), parent)
{
    ffmpegExePath = folder;
    // An empty folder gets no slash, which leaves the bare program name for the system to look up.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        ffmpegExePath += QLatin1Char('/');
    ffmpegExePath += exeName;

    // Connected first, so that the last line is parsed before anyone else sees finished().
    connect(this, &QtProcessLaunchManager::launching, this, &QtFfmpegManager::onFfmpegLaunching);
    connect(this, &QtProcessLaunchManager::dataFromProcess, this, &QtFfmpegManager::onDataFromFfmpeg);
    connect(this, &QtProcessLaunchManager::finished, this, &QtFfmpegManager::onFfmpegFinished);
}

QString QtFfmpegManager::ffmpegPath() const
{
    return ffmpegExePath;
}

QString QtFfmpegManager::ffmpegVersion() const
{
    QMutexLocker lock(&versionMutex);
    return versionText;
}

bool QtFfmpegManager::isFfmpegInstalled(bool recheck)
{
    // State 0 means never checked, 1 found, 2 not found. A negative answer is kept as well, so an
    // ffmpeg installed later is noticed only with recheck.
    if (!recheck && installedState.load() != 0)
        return installedState.load() == 1;

    QString text;
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(ffmpegExePath, {QStringLiteral("-version")}, QIODevice::ReadOnly);
        // The return value is not needed: after a failed start or a timeout the text read below
        // decides, and no ffmpeg banner in it means not installed.
        process.waitForFinished(30000);
        text = QString::fromLocal8Bit(process.readAll());
    }

    const QString marker = QStringLiteral("ffmpeg version ");
    if (!text.startsWith(QLatin1String("ffmpeg"), Qt::CaseInsensitive)) {
        const qsizetype at = text.indexOf(marker);
        // Drops whatever was printed ahead of the banner, so that the digits found below are those
        // of the version.
        if (at > 0)
            text.remove(0, at);
    }
    if (text.startsWith(QLatin1String("ffmpeg"), Qt::CaseInsensitive)) {
        mp3LameFlag.store(text.contains(QLatin1String("libmp3lame")));
        QString version;
        qsizetype i = 0;
        // Takes the first run of digits and dots: "ffmpeg version 6.1.1-3ubuntu5" gives "6.1.1",
        // "ffmpeg version n7.0" gives "7.0".
        while (i < text.size() && !text.at(i).isDigit())
            ++i;
        while (i < text.size() && (text.at(i).isDigit() || text.at(i) == QLatin1Char('.')))
            version += text.at(i++);
        {
            QMutexLocker lock(&versionMutex);
            versionText = version;
        }
        installedState.store(1);
    } else {
        installedState.store(2);
        mp3LameFlag.store(false);
    }
    return installedState.load() == 1;
}

bool QtFfmpegManager::isMp3LamePresent(bool recheck)
{
    // The order matters: the check on the left is what fills in the flag on the right.
    return isFfmpegInstalled(recheck) && mp3LameFlag.load();
}

int QtFfmpegManager::idealFfmpegCount()
{
    const int half = QThread::idealThreadCount() / 2;
    // Half the hardware threads, but at least one: 8 gives 4, 3 gives 1.
    return half < 2 ? 1 : half;
}

int QtFfmpegManager::secondsFromFfmpegTimeString(const QString& text)
{
    int h = 0, m = 0, s = 0, f = 0;
    // The fraction must be there but is dropped: "01:02:03.50" gives 3723.
    if (std::sscanf(text.toLatin1().constData(), "%02d:%02d:%02d.%02d", &h, &m, &s, &f) != 4)
        return -1;
    return h * 3600 + m * 60 + s;
}

QString QtFfmpegManager::secondsToFfmpegString(int seconds)
{
    char buf[31];
    // 3725 becomes "01:02:05.00".
    std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d.%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60, 0);
    return QString::fromLatin1(buf);
}

void QtFfmpegManager::launchFfmpeg(int id, QStringList args, QString workingDir, bool useQueue,
                                   int maxRunningProcessesInQueue)
{
    launch(id, ffmpegExePath, args, workingDir, true, useQueue, Sandbox(), maxRunningProcessesInQueue);
}

void QtFfmpegManager::launchFfmpeg(int id, QString file, bool useQueue)
{
    // Given an input and no output, ffmpeg prints the details of the file and quits, which is
    // enough for processData() to find the duration.
    const int limit = useQueue ? idealFfmpegCount() : 1;
    launchFfmpeg(id, {QStringLiteral("-i"), nativePathWithLongPathPrefix(file)}, parentFolderPath(file), useQueue,
                 limit);
}

void QtFfmpegManager::onFfmpegLaunching(int id)
{
    // A fresh record with duration -1 makes processData() look for a duration first, even if the
    // id was used before.
    runningFfmpegs.insert(id, RunningFfmpegRecord());
}

void QtFfmpegManager::onDataFromFfmpeg(int id, QByteArray data)
{
    auto it = runningFfmpegs.find(id);
    if (it == runningFfmpegs.end())
        return;
    QString text = QString::fromLocal8Bit(data);
    // A chunk may end in the middle of a line, so the tail kept from the last one goes in front.
    if (!it->pendingText.isEmpty()) {
        text.prepend(it->pendingText);
        it->pendingText.clear();
    }
    // ffmpeg ends its progress lines with a carriage return only.
    const qsizetype lastBreak = std::max(text.lastIndexOf(QLatin1Char('\r')), text.lastIndexOf(QLatin1Char('\n')));
    // "a\rb" keeps "b" and parses "a\r". Without any break lastBreak is -1: the whole text is kept
    // and nothing is parsed yet.
    it->pendingText = text.mid(lastBreak + 1);
    text.truncate(lastBreak + 1);
    if (!text.isEmpty())
        processData(id, *it, text);
}

void QtFfmpegManager::processData(int id, RunningFfmpegRecord& record, const QString& text)
{
    // Until a duration is known, positions are passed over and no progress is sent. With several
    // inputs, as in a merge, the longest duration found in this text counts.
    if (record.durationSeconds == -1) {
        int best = record.durationSeconds;
        auto it = durationRegex.globalMatch(text);
        while (it.hasNext()) {
            const int s = secondsOfMatch(it.next());
            if (s > best)
                best = s;
        }
        if (best > record.durationSeconds) {
            record.durationSeconds = best;
            emit duration(id, best);
        }
        return;
    }

    const int t = secondsOfMatch(timeRegex.match(text));
    if (t < 0)
        return;
    // A position beyond the known duration stretches it, so the reported position never exceeds
    // the total.
    if (t > record.durationSeconds) {
        record.durationSeconds = t;
        emit duration(id, t);
    }
    emit progress(id, t, record.durationSeconds);
}

void QtFfmpegManager::onFfmpegFinished(int id)
{
    auto it = runningFfmpegs.find(id);
    if (it == runningFfmpegs.end())
        return;
    // Copied and removed before parsing, because slots reached by the signals may change the hash.
    RunningFfmpegRecord record = *it;
    runningFfmpegs.erase(it);
    // The last line may have come without a line break and would otherwise be lost.
    if (!record.pendingText.isEmpty())
        processData(id, record, record.pendingText);
}
