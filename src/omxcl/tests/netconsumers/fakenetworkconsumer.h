/*
 * Provides a network consumer with no network behind it: tests write its state and read back what
 * a pack handed to it. Setters that a pack calls store the value, and two of them count their
 * calls, so a test can tell a repeated value from no call. The test controls either change state
 * silently or also emit the matching signal, which decides whether a pack gets to hear of it.
 */
#pragma once

#include "inet/qt/download/abstractnetworkconsumerwithextratasks.h"

// A consumer whose state the test sets; it records what it is given.
class FakeNetworkConsumer : public AbstractNetworkConsumerWithExtraTasks
{
    Q_OBJECT
public:
    explicit FakeNetworkConsumer(qint64 id, QObject* parent = nullptr) : AbstractNetworkConsumerWithExtraTasks(parent), m_id(id) {}

    qint64 id() const override { return m_id; }
    AbstractNetworkConsumerSettings networkSettings() const override { return m_settings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_usage; }
    const QtConnectionsMap& connectionsMap() const override { return m_map; }
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override
    {
        // The direction is the row and payloadOnly the column, so this relies on Download
        // converting to 0, the row setSpeed fills with the download values.
        return m_speed[int(direction)][payloadOnly ? 1 : 0];
    }
    AbstractError lastError() const override { return m_error; }
    QList<QSslError> lastSslErrors() const override { return m_sslErrors; }
    QtSslHost lastUnknownSslHost() const override { return m_unknownHost; }
    QDateTime lastErrorTime() const override { return m_errorTime; }
    bool isRunning() const override { return m_running; }

    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override
    {
        m_settings = settings;
        ++networkSettingsCalls;
    }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override
    {
        m_usage = settings;
        ++usageCalls;
    }
    void clearLastError() override
    {
        m_error = {};
        m_sslErrors.clear();
        m_unknownHost = {};
        m_errorTime = {};
    }

    // Test controls.
    void setMapSilently(const QtConnectionsMap& map) { m_map = map; }
    void changeConnections(const QtConnectionsMap& delta)
    {
        // The map is updated before the signal, so a listener that reads connectionsMap() in its
        // slot already sees the new state.
        applyConnectionsMapDelta(m_map, delta, true);
        emit connectionsMapChangedDelta(delta);
    }
    void setSpeed(qint64 download, qint64 upload = 0)
    {
        m_speed[0][0] = download;
        // Payload is half the total, so setSpeed(5000) gives 5000 and 2500 and the two are easy to
        // tell apart.
        m_speed[0][1] = download / 2;
        m_speed[1][0] = upload;
        m_speed[1][1] = upload / 2;
    }
    void setError(int code, const QDateTime& time, const QtSslHost& host = {})
    {
        m_error = AbstractError(code, "GenericError", "test,1");
        m_errorTime = time;
        m_unknownHost = host;
    }
    void setRunningSilently(bool running) { m_running = running; }
    void setRunningState(bool running)
    {
        m_running = running;
        // The parameter hides the signal of the same name, hence the explicit this.
        emit this->running(running);
    }
    void setUsageSilently(const NetworkUsageSettings& usage) { m_usage = usage; }

    int usageCalls = 0;
    int networkSettingsCalls = 0;

private:
    qint64 m_id;
    AbstractNetworkConsumerSettings m_settings;
    NetworkUsageSettings m_usage;
    QtConnectionsMap m_map;
    qint64 m_speed[2][2] = {{0, 0}, {0, 0}};
    AbstractError m_error;
    QList<QSslError> m_sslErrors;
    QtSslHost m_unknownHost;
    QDateTime m_errorTime;
    bool m_running = false;
};
