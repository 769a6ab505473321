#include "qtcurlmulti.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QThreadStorage>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// Made with the library, so it goes after the module's own threads, which end
// with the library too: each thread's multi is deleted as its thread ends.
QThreadStorage<QtCurlMulti*> perThread;

} // namespace

QtCurlMulti* QtCurlMulti::forCurrentThread()
{
    static CurlGlobal global;
    if (!perThread.hasLocalData()) {
        auto* multi = new QtCurlMulti();
        // Gone with the thread's event dispatcher; QThreadStorage deletes it at thread end.
        perThread.setLocalData(multi);
    }
    return perThread.localData();
}

QtCurlMulti::QtCurlMulti(QObject* parent) : QObject(parent)
{
    static CurlGlobal global;
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &QtCurlMulti::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &QtCurlMulti::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QtCurlMulti::onTimeout);
    m_laterTimer.setSingleShot(true);
    m_laterTimer.setInterval(0);
    connect(&m_laterTimer, &QTimer::timeout, this, [this] {
        // Steps added while these run wait for the next turn.
        const QList<std::function<void()>> steps = std::exchange(m_later, {});
        for (const auto& step : steps)
            step();
    });
}

void QtCurlMulti::later(std::function<void()> step)
{
    m_later.append(std::move(step));
    if (!m_laterTimer.isActive())
        m_laterTimer.start();
}

QtCurlMulti::~QtCurlMulti()
{
    const auto easies = m_clients.keys() + m_ended.keys();
    for (CURL* easy : easies)
        curl_multi_remove_handle(m_multi, easy);
    m_clients.clear();
    m_ended.clear();
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        delete it->read;
        delete it->write;
    }
    m_sockets.clear();
    for (CURL* easy : std::as_const(m_spareEasies))
        curl_easy_cleanup(easy);
    curl_multi_cleanup(m_multi);
}

CURL* QtCurlMulti::takeEasy()
{
    if (m_spareEasies.isEmpty())
        return curl_easy_init();
    return m_spareEasies.takeLast();
}

void QtCurlMulti::giveBackEasy(CURL* easy)
{
    if (!easy)
        return;
    // A few cover the transfers that end and start one after another; each
    // kept one holds its buffers.
    constexpr qsizetype MaxSpare = 8;
    remove(easy);
    if (m_spareEasies.size() >= MaxSpare) {
        curl_easy_cleanup(easy);
        return;
    }
    // Nothing of the ended transfer goes to the next: its options, its
    // authentication and the cookies its servers set. The cookie engine goes
    // before the reset, which would drop its list of files unfreed.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
    curl_easy_reset(easy);
    m_spareEasies.append(easy);
}

void QtCurlMulti::add(CURL* easy, Client* client)
{
    // The sockets' opens and closes pass here, so that a kept connection's
    // socket can stay watched between its requests (dropSocket).
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &QtCurlMulti::openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &QtCurlMulti::closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    m_clients.insert(easy, client);
    curl_multi_add_handle(m_multi, easy);
}

void QtCurlMulti::remove(CURL* easy)
{
    m_socketOf.remove(easy);
    if (m_clients.remove(easy) || m_ended.remove(easy))
        curl_multi_remove_handle(m_multi, easy);
}

void QtCurlMulti::endNow(CURL* easy, CURLcode result)
{
    Client* client = m_clients.take(easy);
    if (!client)
        return;
    m_ended.insert(easy, {client, result});
    // From the event loop: libcurl refuses a removal from inside its callbacks,
    // and the client may delete itself when told.
    QMetaObject::invokeMethod(this, [this, easy] {
        const auto it = m_ended.constFind(easy);
        if (it == m_ended.constEnd())
            return;
        const auto [client, result] = it.value();
        m_ended.erase(it);
        m_socketOf.remove(easy);
        curl_multi_remove_handle(m_multi, easy);
        client->curlTransferDone(easy, result);
    }, Qt::QueuedConnection);
}

void QtCurlMulti::kick()
{
    if (!m_timer.isActive() || m_timer.remainingTime() > 0)
        m_timer.start(0);
}

int QtCurlMulti::socketCallback(CURL* easy, curl_socket_t s, int what, void* userp, void*)
{
    auto* self = static_cast<QtCurlMulti*>(userp);
    if (what == CURL_POLL_REMOVE) {
        self->dropSocket(s);
        // A closed socket's number may soon name another socket or file.
        if (self->m_socketOf.value(easy, CURL_SOCKET_BAD) == s)
            self->m_socketOf.remove(easy);
    } else {
        self->setWatch(s, what);
        self->m_socketOf.insert(easy, s);
    }
    return 0;
}

int QtCurlMulti::timerCallback(CURLM*, long timeoutMs, void* userp)
{
    auto* self = static_cast<QtCurlMulti*>(userp);
    if (timeoutMs < 0)
        self->m_timer.stop();
    else
        self->m_timer.start(int(timeoutMs));
    return 0;
}

curl_socket_t QtCurlMulti::openSocket(void* userp, curlsocktype, struct curl_sockaddr* address)
{
    // As libcurl opens its sockets itself.
    const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
    if (s == CURL_SOCKET_BAD)
        return s;
    auto* self = static_cast<QtCurlMulti*>(userp);
    Socket& sock = self->m_sockets[s];
    sock.ours = true;
    sock.wanted = 0;
    return s;
}

int QtCurlMulti::closeSocket(void* userp, curl_socket_t s)
{
    auto* self = static_cast<QtCurlMulti*>(userp);
    const auto it = self->m_sockets.find(s);
    if (it != self->m_sockets.end()) {
        // Nothing may watch the number once it is closed: a new socket may take it.
        self->disable(*it);
        it->ours = false;
        it->wanted = 0;
    }
    return ::close(s);
}

void QtCurlMulti::setWatch(curl_socket_t s, int what)
{
    Socket& sock = m_sockets[s];
    sock.wanted = what;
    const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantRead && !sock.read) {
        sock.read = new QSocketNotifier(qintptr(s), QSocketNotifier::Read, this);
        connect(sock.read, &QSocketNotifier::activated, this,
                [this, s] { onSocketActivity(s, CURL_CSELECT_IN); });
    }
    if (wantWrite && !sock.write) {
        sock.write = new QSocketNotifier(qintptr(s), QSocketNotifier::Write, this);
        connect(sock.write, &QSocketNotifier::activated, this,
                [this, s] { onSocketActivity(s, CURL_CSELECT_OUT); });
    }
    // A read watch left on by dropSocket stays on: no change, no wake.
    if (sock.read && (wantRead || !sock.ours))
        sock.read->setEnabled(wantRead);
    if (sock.write)
        sock.write->setEnabled(wantWrite);
}

void QtCurlMulti::disable(Socket& sock)
{
    if (sock.read)
        sock.read->setEnabled(false);
    if (sock.write)
        sock.write->setEnabled(false);
}

void QtCurlMulti::dropSocket(curl_socket_t s)
{
    const auto it = m_sockets.find(s);
    if (it == m_sockets.end())
        return;
    it->wanted = 0;
    // Kept, disabled, for the next socket of that number: a transfer held for
    // the writers, and a connection kept for the next request, leave libcurl's
    // watch and come back hundreds of times a GiB or once per small file, and a
    // new pair of notifiers each time cost allocations, connections, a posted
    // deletion and a wake-up. A disabled notifier watches nothing, whatever the
    // number stands for meanwhile.
    // A socket of ours keeps its read watch: each change of the watch set wakes
    // the thread's loop, twice per request on a kept connection, and an idle
    // connection is silent. Its close (closeSocket) or a wake nobody wants
    // (onSocketActivity) turns it off. A write watch would wake at once.
    if (it->ours) {
        if (it->write)
            it->write->setEnabled(false);
        return;
    }
    disable(*it);
}

void QtCurlMulti::onSocketActivity(curl_socket_t s, int flags)
{
    if (flags == CURL_CSELECT_IN) {
        const auto it = m_sockets.find(s);
        if (it != m_sockets.end() && it->wanted != CURL_POLL_IN && it->wanted != CURL_POLL_INOUT) {
            // A kept connection the server closed, or data for a paused transfer:
            // watched again when libcurl asks.
            ++m_unwantedWakes;
            if (it->read)
                it->read->setEnabled(false);
            return;
        }
    }
    int running = 0;
    curl_multi_socket_action(m_multi, s, flags, &running);
    collectFinished();
}

void QtCurlMulti::onTimeout()
{
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void QtCurlMulti::collectFinished()
{
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        Client* client = m_clients.take(easy);
        m_socketOf.remove(easy);
        curl_multi_remove_handle(m_multi, easy);
        // The client may start or drop other handles from here.
        if (client)
            client->curlTransferDone(easy, result);
    }
}
