/*
 * Turns the command line into the certificates and misbehaviour switches of an RcTestMaster,
 * starts it and runs the event loop. The port line on standard output tells the parent process
 * that the master is ready; a failed start ends with code 1 instead.
 */
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "rctestmaster.h"

// rc_testmaster --ca-cert F --ca-key F --cert F --key F [--port N] [--unreachable] [--servers-unreachable]
//   [--reject-identity] [--drop REASON]... [--repeat REASON]... [--empty-error REASON]...
// Prints "PORT <port> RELAY <relay port>" once it listens on 127.0.0.1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives an empty string when the switch is absent or stands last without a value.
    auto value = [&args](const char* name) {
        const qsizetype i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    RcTestMaster::Switches switches;
    switches.unreachable = args.contains(QLatin1String("--unreachable"));
    switches.serversUnreachable = args.contains(QLatin1String("--servers-unreachable"));
    switches.rejectIdentity = args.contains(QLatin1String("--reject-identity"));
    // Stops one short of the end, so a value follows wherever a switch is matched. The switches
    // may recur and add up: "--drop gen --drop sign" drops both replies.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--drop"))
            switches.dropReplies.insert(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--repeat"))
            switches.repeatReplies.insert(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--empty-error"))
            switches.emptyErrors.insert(args.at(i + 1));
    }
    const QByteArray caCert = read(value("--ca-cert"));
    const QByteArray caKey = read(value("--ca-key"));
    const QSslCertificate cert(read(value("--cert")), QSsl::Pem);
    const QSslKey key(read(value("--key")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    RcTestMaster master(cert, key, QSslCertificate(caCert, QSsl::Pem), switches);
    // Without --port the empty string converts to 0, and the system picks a free port.
    const quint16 port = quint16(value("--port").toUInt());
    // An unreadable file arrives as empty bytes and shows up here as a null certificate or key.
    // Listening comes last, so no peer connects before the authority is loaded.
    if (cert.isNull() || key.isNull() || !master.loadCa(caCert, caKey) || !master.listen(port)) {
        fprintf(stderr, "rc_testmaster: cannot start\n");
        return 1;
    }
    printf("PORT %u RELAY %u\n", unsigned(master.port()), unsigned(master.relayPort()));
    // Output to a pipe is buffered, so without the flush the parent would go on waiting for the
    // line.
    fflush(stdout);
    return app.exec();
}
