#include "qt/misc/qtmounttablewatcher.h"

#include "qtapplogstream.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

QtMountTableWatcher::QtMountTableWatcher(const QString& mountTable, QObject* parent) : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        OMX_LOG_DEFAULT << "[QtMountTableWatcher]: cannot open " << mountTable << ": " << strerror(errno);
        return;
    }
    // Only the priority event: the file always reads as readable.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QtMountTableWatcher::onEvent);
}

QtMountTableWatcher::~QtMountTableWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void QtMountTableWatcher::onEvent()
{
    // The kernel clears the event with the poll that reported it.
    emit changed();
}
