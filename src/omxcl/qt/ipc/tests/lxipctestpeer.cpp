// The client end of a connection in a process of its own:
//   lxipc_testpeer local <server name> <password,password,...>
//   lxipc_testpeer tls <port> <ca certificate file> <password,...>
// Prints one line per event: "handshake 1", "auth 0 <ms>", "auth 1 <ms>", "pong <value>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <cstdio>

#include "echopart.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketlxipc.h"
#include "qtdeletelater.h"
#include "qtlocalsocket.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtsslsocket.h"

namespace {
void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Into a pipe, stdout is block buffered; without the flush a reading process would see the
    // lines only at the end.
    std::fflush(stdout);
}
}

// Builds the client stack, wires the events and lets them drive the run. Exit codes: 0 after a
// disconnection, 2 for too few arguments, 3 when the passwords run out, 4 when 10 s have passed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const bool tls = args.at(1) == "tls";
    QStringList passwords = args.last().split(',');

    QSharedPointer<QtAbstractSocket> socket;
    QtSocketAddress address;
    if (tls) {
        auto ssl = QtDeleteLater::share(new QSslSocket);
        QSslConfiguration conf = ssl->sslConfiguration();
        // Replaces the default authorities, so the server's certificate must chain to one in this
        // file.
        conf.setCaCertificates(QSslCertificate::fromPath(args.at(3)));
        ssl->setSslConfiguration(conf);
        socket = QSharedPointer<QtSslSocket>::create(ssl);
        address = QtSocketAddress("127.0.0.1", quint16(args.at(2).toUInt()), "localhost");
    } else {
        socket = QSharedPointer<QtLocalSocket>::create();
        address = QtSocketAddress(args.at(2));
    }

    // Both switches are shared: the parts turn them and the root part reads them as gates.
    auto handshakeGate = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    auto authGate = QSharedPointer<QtToggleSwitchSimpleObject>::create();
    auto root = QSharedPointer<QtLxIpcCompositePart>::create(authGate, handshakeGate);
    auto handshake = QSharedPointer<QtLxIpcHandshakePart>::create(handshakeGate, 3, 1, 15000);
    auto auth = QSharedPointer<QtLxIpcPasswordCheckClientPart>::create("auth", authGate, QString());
    // Ungated here on purpose: the server must drop what comes before authorization.
    auto echo = QSharedPointer<EchoPart>::create(false);
    // The handshake part must stay ungated, as it opens the gate the next one waits for.
    root->addPart(QtLxIpcHandshakePart::name(), handshake, false, false);
    // Told of the connection, and so asking for its state, only after the handshake has succeeded.
    root->addPart("auth", auth, false, true);
    root->addPart("echo", echo, false, false);
    QtAbstractSocketLxIpc ipc(socket, root, tls ? 1 : 0, tls);

    QElapsedTimer sent;
    const auto nextPassword = [&] {
        if (passwords.isEmpty()) {
            app.exit(3);
            return;
        }
        // Started before sending, so the printed time covers the round trip and the server's
        // hold-back.
        sent.start();
        auth->authorize(passwords.takeFirst(), false);
    };
    QObject::connect(handshake.data(), &QtLxIpcHandshakePart::finished, &app, [&](bool ok) {
        say(QString("handshake %1").arg(ok ? 1 : 0));
        if (ok)
            echo->ping("early");
    });
    // The first unauthorized() answers the state request; no password has gone out and sent has
    // not been started, so no line is printed.
    bool asked = false;
    QObject::connect(auth.data(), &QtLxIpcPasswordCheckClientPart::unauthorized, &app, [&] {
        if (asked)
            say(QString("auth 0 %1").arg(sent.elapsed()));
        asked = true;
        nextPassword();
    });
    QObject::connect(auth.data(), &QtLxIpcPasswordCheckClientPart::authorized, &app, [&] {
        say(QString("auth 1 %1").arg(sent.elapsed()));
        echo->ping("late");
    });
    QObject::connect(echo.data(), &EchoPart::pong, &app, [&](const QString& v) {
        say("pong " + v);
        // An early pong, if there is one, must not end the run.
        if (v == "late")
            socket->disconnectFromServer();
    });
    QObject::connect(socket.data(), &QtAbstractSocket::connectedStateChanged, &app, [&](bool c) {
        // Deferred to the event loop, so the other slots on this signal run first and exit() isn't
        // lost before exec() has started.
        if (!c)
            QTimer::singleShot(0, &app, [&] { app.exit(0); });
    });
    QObject::connect(socket.data(), &QtAbstractSocket::errorOccurred, &app,
                     [&](const AbstractError& e) { say("error " + QString::number(e.code)); });
    // Shorter than the 15 s handshake limit, so a silent server ends in code 4 and not in
    // "handshake 0".
    QTimer::singleShot(10000, &app, [&] { app.exit(4); });
    socket->connectToServer(address, QIODevice::ReadWrite);
    return app.exec();
}
