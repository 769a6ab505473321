#include "qtapplogger.h"
#include "qtapplogredactor.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <signal.h>
#include <cerrno>

namespace {

quint64 currentThreadNumber()
{
    return quint64(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

// A log file named "..._pidN_..." whose process still runs belongs to another
// instance; Linux would let us unlink it under its feet.
bool isLogOfLiveProcess(const QString& fileName)
{
    // the base name may hold "_pid" itself; the placeholder comes last
    const int at = fileName.lastIndexOf(QLatin1String("_pid"));
    if (at < 0)
        return false;
    int end = at + 4;
    while (end < fileName.size() && fileName.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 pid = fileName.mid(at + 4, end - at - 4).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    if (pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The wildcard filter alone would also take "VLT_ui_..." files for the base
// name "VLT"; only names of exactly this base name and form are ours.
QRegularExpression ownLogFilePattern(const QString& fileNameTemplate)
{
    const QString baseName = fileNameTemplate.left(fileNameTemplate.indexOf(QLatin1String("_%1_pid")));
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(baseName)
                              + QStringLiteral("_\\d{2}-\\d{2}-\\d{2}_pid\\d+_thread(?:X|\\d+)\\.txt$"));
}

} // namespace

QtAppLogger::QtAppLogger(QObject* parent) : QObject(parent)
{
}

QtAppLogger::~QtAppLogger()
{
    for (auto& file : m_files)
        file->close();
}

int QtAppLogger::verbosityLevel() const
{
    return m_verbosityLevel.load();
}

void QtAppLogger::setVerbosityLevel(int level)
{
    m_verbosityLevel.exchange(level);
}

quint64 QtAppLogger::categories() const
{
    return m_categories.load();
}

void QtAppLogger::setCategories(quint64 categories)
{
    m_categories.exchange(categories);
}

void QtAppLogger::initialize(QString logsDir, QString logsFilesBaseName, bool separateLogFilePerThread,
                             bool logTimestamps, bool logThreadIds, int keepLogsDays)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [=, this]() {
            initialize(logsDir, logsFilesBaseName, separateLogFilePerThread, logTimestamps, logThreadIds, keepLogsDays);
        });
        return;
    }
    if (logsDir.isEmpty() || logsFilesBaseName.isEmpty())
        return;
    QDir dir(logsDir);
    if (!dir.mkpath(QStringLiteral(".")))
        return;

    m_startTime = QDateTime::currentDateTimeUtc();
    m_keepLogsDays = keepLogsDays;
    m_dateFormat = QStringLiteral("yyyy-MM-dd");
    m_timeFormat = QStringLiteral("HH-mm-ss");
    m_logsDir = dir.canonicalPath();
    if (m_logsDir.endsWith(QLatin1Char('/')) && m_logsDir.size() > 1)
        m_logsDir.chop(1);
    m_fileNameTemplate = logsFilesBaseName + QStringLiteral("_%1_pid%2_thread%3.txt");

    removeExistingLogFiles();

    m_separateLogFilePerThread = separateLogFilePerThread;
    m_logTimestamps = logTimestamps;
    m_logThreadIds = logThreadIds;
    m_initialized = true;
}

bool QtAppLogger::accepts(int verbosity, quint64 category) const
{
    return verbosity <= m_verbosityLevel.load() && (category & m_categories.load()) != 0;
}

void QtAppLogger::log(int verbosity, qulonglong category, QString text)
{
    log2(verbosity, category, std::move(text), currentThreadNumber());
}

void QtAppLogger::log2(int verbosity, qulonglong category, QString text, qulonglong threadId)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [=, this]() { log2(verbosity, category, text, threadId); });
        return;
    }
    if (!m_initialized || text.isEmpty() || !accepts(verbosity, category))
        return;

    QSharedPointer<QFile> file;
    const quint64 key = m_separateLogFilePerThread ? threadId : 0;
    if (m_separateLogFilePerThread)
        file = m_files.value(key);
    else if (!m_files.isEmpty())
        file = m_files.begin().value();
    if (!file) {
        file = QSharedPointer<QFile>::create(buildLogsPath() + QLatin1Char('/') + logFileName(threadId));
        file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        m_files.insert(key, file);
    }

    QString line;
    if (m_logTimestamps)
        line += QStringLiteral("[%1]").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    if (m_logThreadIds)
        line += QStringLiteral("[t:%1]").arg(threadId);
    if (!line.isEmpty())
        line += QLatin1Char(' ');
    line += QtAppLogRedactor::redacted(text);
    line += QLatin1Char('\n');
    file->write(line.toUtf8());
    file->flush();
}

bool QtAppLogger::isOpenLogFile(const QString& path) const
{
    for (const auto& file : m_files) {
        if (file->fileName() == path)
            return true;
    }
    return false;
}

QString QtAppLogger::buildLogsPath()
{
    const QString path = m_logsDir + QLatin1Char('/') + m_startTime.date().toString(m_dateFormat);
    QDir().mkpath(path);
    return path;
}

QString QtAppLogger::logFileName(quint64 threadId) const
{
    return m_fileNameTemplate.arg(m_startTime.time().toString(m_timeFormat))
        .arg(QCoreApplication::applicationPid())
        .arg(m_separateLogFilePerThread ? QString::number(threadId) : QStringLiteral("X"));
}

bool QtAppLogger::removeExistingLogFiles()
{
    bool result = true;
    const QDate today = m_startTime.date();
    QDir dir(m_logsDir);
    const auto folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        const QDate date = QDate::fromString(name, m_dateFormat);
        if (!date.isValid())
            continue;
        const qint64 days = date.daysTo(today);
        if (days < m_keepLogsDays || days < 0)
            continue;
        if (removeExistingLogFiles(name))
            dir.rmdir(name);
        else
            result = false;
    }
    return result;
}

bool QtAppLogger::removeExistingLogFiles(const QString& subFolder)
{
    const QString filter = m_fileNameTemplate.arg(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"));
    QDir dir(subFolder.isEmpty() ? m_logsDir : m_logsDir + QLatin1Char('/') + subFolder);
    const auto names = dir.entryList({filter}, QDir::Files);
    const QRegularExpression ownName = ownLogFilePattern(m_fileNameTemplate);
    bool result = true;
    for (const QString& name : names) {
        if (!ownName.match(name).hasMatch())
            continue;
        if (isLogOfLiveProcess(name))
            continue; // another instance still writes it; the folder stays too
        if (isOpenLogFile(dir.filePath(name)))
            continue; // a repeated initialize must not unlink the file we write
        if (!QFile::remove(dir.filePath(name)))
            result = false;
    }
    return result;
}
