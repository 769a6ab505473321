#pragma once

#include <QDBusUnixFileDescriptor>
#include <QList>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testdbusservice.h"

// A fake login1 Manager that hands out one end of a socket pair per Inhibit;
// the test keeps the other ends and sees one hang up when its holder closes it.
struct FakeLogin1Manager
{
    static inline const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");

    FakeLogin1Manager() : service(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"))
    {
        service.setAnswer(Interface, QStringLiteral("Inhibit"), [this](const QDBusMessage& call) {
            int pair[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
            kept.append(pair[1]);
            QDBusUnixFileDescriptor handed(pair[0]); // dups it
            ::close(pair[0]);
            return call.createReply(QVariant::fromValue(handed));
        });
    }
    ~FakeLogin1Manager()
    {
        for (const int fd : std::as_const(kept))
            ::close(fd);
    }
    FakeLogin1Manager(const FakeLogin1Manager&) = delete;
    FakeLogin1Manager& operator=(const FakeLogin1Manager&) = delete;

    QList<TestDBusService::Call> inhibits() const { return service.calls(QStringLiteral("Inhibit")); }
    // Whether the descriptor handed out by the call'th Inhibit is closed.
    bool otherEndClosed(int call = 0) const
    {
        if (call < 0 || call >= kept.size())
            return false;
        pollfd p{kept[call], POLLIN, 0};
        char c;
        return ::poll(&p, 1, 0) == 1 && ::read(kept[call], &c, 1) == 0;
    }

    TestDBusService service;
    QList<int> kept;
};
