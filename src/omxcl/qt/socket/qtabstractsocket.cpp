/*
 * Holds what the stream sockets share: meta type registration, state questions answered through
 * the virtual state(), and the translation of Qt socket errors into AbstractError.
 */
#include "qtabstractsocket.h"

QtAbstractSocket::QtAbstractSocket(QObject* parent)
    : QObject(parent)
{
    // A function-local static, so the registration runs once, with the first socket built.
    static const int registered = (qRegisterMetaType<QtAbstractSocket::SocketState>("QtAbstractSocket::SocketState"),
                                   registerAbstractErrorMetaType(), 0);
    Q_UNUSED(registered);
}

bool QtAbstractSocket::isConnecting() const
{
    const auto s = state();
    return s == HostLookupState || s == ConnectingState;
}

bool QtAbstractSocket::isClosing() const
{
    return state() == ClosingState;
}

AbstractError QtAbstractSocket::socketError(int qtError, const QString& errorString, const char* source)
{
    // ConnectionRefusedError, 0 in Qt, becomes 1 and AddressInUseError, 8, becomes 9;
    // UnknownSocketError, -1, becomes 255.
    const int code = (qtError >= 0 && qtError <= 22) ? qtError + 1 : 255;
    return AbstractError(code, "QtAbstractSocketError", source ? source : "", errorString.toStdString());
}
