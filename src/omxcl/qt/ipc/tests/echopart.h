#pragma once

#include "qtabstractlxipcpart.h"

// The part "echo": the server end answers "ping" with "pong" and the same
// value; the client end collects the pongs.
class EchoPart : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit EchoPart(bool server, QObject* parent = nullptr) : QtAbstractLxIpcPart(parent), m_server(server) {}

    void ping(const QString& value) { emit sendLx({{"name", "echo"}, {"reason", "ping"}, {"value", value}}); }

    void processLx(QVariantHash hash) override
    {
        const QString reason = hash.value("reason").toString();
        if (m_server && reason == "ping")
            emit sendLx({{"name", "echo"}, {"reason", "pong"}, {"value", hash.value("value")}});
        else if (!m_server && reason == "pong")
            emit pong(hash.value("value").toString());
    }

signals:
    void pong(QString value);

private:
    bool m_server;
};
