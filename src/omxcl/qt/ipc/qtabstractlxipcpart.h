#pragma once

#include <QObject>
#include <QVariantHash>

// One named endpoint of a connection: it owns a family of requests and events
// and exists on both sides under the same name.
class QtAbstractLxIpcPart : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractLxIpcPart(QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    bool isRequiringServer() const { return m_requiringServer; }
    bool isConnected() const { return m_connected; }

signals:
    // The part puts its own name under "name" and the request or event under "reason".
    void sendLx(QVariantHash hash);
    void readyStateChanged(bool isReady);
    void requiringServerChanged(bool isRequiring);

public slots:
    virtual void processLx(QVariantHash hash) = 0;
    virtual void onConnectChanged(bool connected);

protected:
    void setReady(bool ready);
    void setRequiringServer(bool requiring);

private:
    bool m_ready = true;
    bool m_requiringServer = false;
    bool m_connected = false;
};
