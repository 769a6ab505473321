/*
 * Opens a netlink socket subscribed to link and route changes, and lets a socket notifier call the
 * reader from the event loop. The reader empties the socket and turns the whole batch into one
 * signal. If the socket or its binding fails, no notifier exists, which is how isWatching() knows.
 */
#include "qt/network/qtnetlinkroutewatcher.h"

#include "qtapplogstream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

QtNetlinkRouteWatcher::QtNetlinkRouteWatcher(QObject* parent) : QObject(parent)
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_fd < 0) {
        OMX_LOG_DEFAULT << "[QtNetlinkRouteWatcher]: no netlink socket: " << strerror(errno);
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        OMX_LOG_DEFAULT << "[QtNetlinkRouteWatcher]: cannot bind the netlink socket: " << strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QtNetlinkRouteWatcher::onReadable);
}

QtNetlinkRouteWatcher::~QtNetlinkRouteWatcher()
{
    // The notifier must go before the descriptor it watches is closed; leaving it to the QObject
    // parent would delete it after the close.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void QtNetlinkRouteWatcher::onReadable()
{
    // What changed does not matter, only that something did: the messages
    // are drained and the tables read again once.
    char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: messages were lost, which is a change as well.
        if (got < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Usually EAGAIN: the queue is empty, and the notifier calls again at the next message.
        break;
    }
    if (any)
        emit changed();
}
