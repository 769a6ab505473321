#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>
#include <curl/curl.h>
#include <functional>

class QSocketNotifier;

// Drives every libcurl transfer of one thread from that thread's event loop:
// socket notifiers and one timer, never a blocking wait.
class QtCurlMulti : public QObject
{
    Q_OBJECT
public:
    // Called once per finished transfer, from the event loop.
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void curlTransferDone(CURL* easy, CURLcode result) = 0;
    };

    // One per thread, made at first use and kept for the thread's life.
    static QtCurlMulti* forCurrentThread();

    explicit QtCurlMulti(QObject* parent = nullptr);
    ~QtCurlMulti() override;

    void add(CURL* easy, Client* client);
    // Safe for handles that were never added or already finished.
    void remove(CURL* easy);
    // Runs the transfers soon; used after curl_easy_pause unpauses a handle.
    void kick();
    // Takes the handle out and reports it done with `result` from the event
    // loop: for a transfer that libcurl would not look at again by itself.
    void endNow(CURL* easy, CURLcode result);
    // A handle for a new transfer: one an ended transfer gave back, set to
    // libcurl's defaults without its cookies, or a new one. Made and set up
    // for each of a download's two requests, a handle cost more than the
    // request on a kept connection.
    CURL* takeEasy();
    // For a later takeEasy; the handle is out of the transfers.
    void giveBackEasy(CURL* easy);
    // Runs `step` at the event loop's next turn, in the order given, from a zero timer: a posted
    // event would write the loop's wake-up descriptor, once per answer a query kept.
    void later(std::function<void()> step);
    // Read wakes of sockets libcurl was not watching; a test hook.
    int unwantedWakes() const { return m_unwantedWakes; }
    // The socket libcurl watches for the transfer; CURL_SOCKET_BAD while none. (libcurl's own
    // CURLINFO_ACTIVESOCKET tells it only once the connection is kept for the next transfer.)
    curl_socket_t socketOf(CURL* easy) const { return m_socketOf.value(easy, CURL_SOCKET_BAD); }

private:
    struct Socket
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        // What libcurl watches now (CURL_POLL_*); 0 once it let go.
        int wanted = 0;
        // Opened through openSocket: its close comes through closeSocket.
        bool ours = false;
    };

    static int socketCallback(CURL* easy, curl_socket_t s, int what, void* userp, void* socketp);
    static int timerCallback(CURLM* multi, long timeoutMs, void* userp);
    static curl_socket_t openSocket(void* userp, curlsocktype purpose, struct curl_sockaddr* address);
    static int closeSocket(void* userp, curl_socket_t s);

    void onSocketActivity(curl_socket_t s, int flags);
    void onTimeout();
    void setWatch(curl_socket_t s, int what);
    void dropSocket(curl_socket_t s);
    void disable(Socket& sock);
    void collectFinished();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    // By socket number, those libcurl no longer watches among them, disabled.
    QHash<curl_socket_t, Socket> m_sockets;
    QHash<CURL*, Client*> m_clients;
    QHash<CURL*, curl_socket_t> m_socketOf;
    QHash<CURL*, QPair<Client*, CURLcode>> m_ended;
    QList<CURL*> m_spareEasies;
    QTimer m_laterTimer;
    QList<std::function<void()>> m_later;
    int m_unwantedWakes = 0;
};
