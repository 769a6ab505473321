#include "qtapploggerlifetime.h"
#include "qtappdefaultlogger.h"
#include "qtapplogger.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <atomic>
#include <unistd.h>

QtAppLoggerLifetime::QtAppLoggerLifetime(QObject* parent) : QObject(parent)
{
}

QtAppLoggerLifetime::~QtAppLoggerLifetime()
{
    stop();
}

void QtAppLoggerLifetime::readLevelsFromIni(const QString& iniPath, Options& options)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    bool ok = false;
    const int level = ini.value(QStringLiteral("logVerbosityLevel")).toInt(&ok);
    options.verbosityLevel = ok ? level : 1;
    const quint64 categories = ini.value(QStringLiteral("logCategories")).toULongLong(&ok);
    options.categories = ok ? categories : 1;
}

void QtAppLoggerLifetime::start(const Options& options)
{
    if (m_thread)
        return;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Logger thread"));
    m_thread->start();
    QtAppDefaultLogger::initialize(true);
    QtAppLogger* logger = QtAppDefaultLogger::instance();
    logger->setVerbosityLevel(options.verbosityLevel);
    logger->setCategories(options.categories);
    logger->moveToThread(m_thread);
    logger->initialize(options.logsDir, options.baseName, options.separateLogFilePerThread,
                       options.logTimestamps, options.logThreadIds, options.keepLogsDays);
}

void QtAppLoggerLifetime::stop()
{
    if (!m_thread)
        return;
    QtAppLogger* logger = QtAppDefaultLogger::instance();
    std::atomic<pid_t> tid{0};
    if (logger && m_thread->isRunning() && m_thread != QThread::currentThread()) {
        // Everything posted before this marker has been written once it runs.
        // The marker is deleted in its own thread: destroying it here could race
        // with the event loop that is still finishing its call.
        std::atomic<bool> flushed{false};
        QObject* marker = new QObject;
        marker->moveToThread(m_thread);
        QMetaObject::invokeMethod(marker, [marker, &flushed, &tid]() {
            marker->deleteLater();
            tid = ::gettid();
            flushed = true;
        }, Qt::QueuedConnection);
        while (!flushed.load())
            QThread::yieldCurrentThread();
        QtAppDefaultLogger::initialize(false);
    } else {
        QtAppDefaultLogger::initialize(false);
    }
    m_thread->quit();
    m_thread->wait();
    // wait() returns before the system thread's own clean-up (Qt's thread
    // data) has run, and the program often exits right after its logger
    // stops: that clean-up must not meet the exit's (as QtThreadEnd waits).
    const QString task = QStringLiteral("/proc/self/task/%1").arg(tid.load());
    const QDeadlineTimer deadline(5000);
    while (tid.load() != 0 && QFileInfo::exists(task) && !deadline.hasExpired())
        QThread::usleep(200);
    delete m_thread;
    m_thread = nullptr;
}
