/*
 * Reads the state of an unused consumer first and only then writes settings and reads them back.
 * The order matters: once the setters have run, the defaults can no longer be observed, so a
 * consumer passed in must not have been configured or used before.
 */
#include "networkconsumercontract.h"

#include "contractcheck.h"
#include "inet/qt/download/abstractnetworkconsumerwithextratasks.h"

QString checkFreshNetworkConsumerContract(AbstractNetworkConsumer& consumer)
{
    ContractCheck c;
    c.expect(consumer.lastError().code == 0 && consumer.lastSslErrors().isEmpty() &&
                 consumer.lastUnknownSslHost().empty(),
             "a consumer that never failed has no error");
    c.expect(consumer.networkUsageSettings() == NetworkUsageSettings(), "no limits before the first set");
    c.expect(consumer.networkSettings() == AbstractNetworkConsumerSettings(), "default network settings before the first set");
    c.expect(consumer.connectionsMap().isEmpty(), "no connections before any work");
    c.expect(consumer.speed(NetworkTrafficDirection::Download, false) == 0 &&
                 consumer.speed(NetworkTrafficDirection::Upload, true) == 0,
             "no speed before any work");
    // The cast gives null for a consumer without the extra-tasks interface, and the running state
    // is then not asked for.
    if (auto* withTasks = qobject_cast<AbstractNetworkConsumerWithExtraTasks*>(&consumer))
        c.expect(!withTasks->isRunning(), "not running before any work");

    // Clearing must also work when there is nothing to clear.
    consumer.clearLastError();
    c.expect(consumer.lastError().code == 0, "clearing no error leaves no error");

    AbstractNetworkConsumerSettings settings;
    settings.userAgent = "Agent/1.2.3.4";
    settings.clientTag = "Tag6";
    // The two flags get opposite values, so a consumer that mixes them up does not compare equal.
    settings.firstFlag = false;
    settings.secondFlag = true;
    consumer.setNetworkSettings(settings);
    c.expect(consumer.networkSettings() == settings, "network settings read back as set");

    // The four numbers differ from one another, so a value stored in the wrong field shows up in
    // the comparison.
    NetworkUsageSettings limits;
    limits.maxDownloadSpeed = 1000;
    limits.maxUploadSpeed = 500;
    limits.maxConnections = 8;
    limits.maxConnectionsPerServer = 2;
    limits.trafficLimitsCompliantMode = true;
    consumer.setNetworkUsageSettings(limits);
    c.expect(consumer.networkUsageSettings() == limits, "usage limits read back as set");
    return c.result();
}
