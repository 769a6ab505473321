/*
 * Carries a process signal into Qt code: the handler writes one byte to a pipe, a QSocketNotifier
 * on the read end wakes the event loop, and onPipeReadable() empties the pipe and emits. The pipe
 * belongs to the process, not the object, so a later object reuses it.
 */
#include "browserhostterminationsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

BrowserhostTerminationSignals::BrowserhostTerminationSignals(QObject* parent) : QObject(parent)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BrowserhostTerminationSignals::onPipeReadable);
    // Handlers go in last, once the pipe and its notifier exist to receive their byte.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

BrowserhostTerminationSignals::~BrowserhostTerminationSignals()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

void BrowserhostTerminationSignals::onPipeReadable()
{
    char buffer[16];
    // Several pending signals collapse into one emission; the non-blocking read ends the loop once
    // the pipe is empty.
    while (::read(terminationPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit terminationRequested();
}
