/*
 * Runs three scenarios, each on a chief newly built by the maker: the answers before anything is
 * set, the sharing of access managers, and the change signals. All report into one ContractCheck,
 * so the first broken rule in that order is returned. Separate chiefs keep use counts and a proxy
 * set in one scenario out of the others.
 */
#include "networkaccesschiefcontract.h"

#include "contractcheck.h"

#include <QSignalSpy>
#include <algorithm>

namespace {
// The acquired managers are kept in lists, so none is destroyed during the scenario and comparing
// pointers cannot be misled by a reused address.
void checkManagerSharing(AbstractNetworkAccessChief& chief, ContractCheck& c)
{
    const QUrl url("http://share.example/file");
    QList<QSharedPointer<QNetworkAccessManager>> got;
    for (int i = 0; i < 7; ++i)
        got << chief.acquireNetworkAccessManager(url);
    const auto first = got.first();
    c.expect(first != nullptr, "a manager is handed out");
    // Covers the uses at indexes 0 to 5; index 6, the seventh, is checked separately below.
    c.expect(std::all_of(got.cbegin(), got.cbegin() + 6, [&](const auto& m) { return m == first; }),
             "one manager serves six uses of a host and port");
    c.expect(got.last() && got.last() != first, "the seventh use of a host and port gets another manager");
    // The count on the first manager goes from 6 to 5, and the next acquire brings it back to 6.
    // The second manager has room as well, with one use, so the chief must prefer the earlier one.
    chief.releaseNetworkAccessManager(first, url);
    c.expect(chief.acquireNetworkAccessManager(url) == first, "a released use makes room on the first manager");

    // Ports: without a port, https counts as 443 and http as 80, separately.
    const QUrl http("http://ports.example/"), https("HTTPS://ports.example/"), explicit80("http://ports.example:80/");
    // This host has no uses yet, so its count starts at zero even on managers already filled by
    // the other host. Six uses of port 80 then fill the first manager for http.
    QList<QSharedPointer<QNetworkAccessManager>> mixed;
    for (int i = 0; i < 6; ++i)
        mixed << chief.acquireNetworkAccessManager(http);
    // Port 443 has no uses so far, so the first manager still has room for it.
    const auto httpsManager = chief.acquireNetworkAccessManager(https);
    c.expect(httpsManager == mixed.first(), "https and http of one host count separately");
    // This is the seventh use of port 80 and must go to another manager.
    c.expect(chief.acquireNetworkAccessManager(explicit80) != mixed.first(),
             "an explicit default port counts with the URLs without a port");
}

void checkSignals(AbstractNetworkAccessChief& chief, ContractCheck& c)
{
    QSignalSpy nus(&chief, &AbstractNetworkAccessChief::nusChanged);
    QSignalSpy proxy(&chief, &AbstractNetworkAccessChief::proxySettingsChanged);

    NetworkUsageSettings limits;
    limits.maxDownloadSpeed = 1000;
    chief.setNetworkUsageSettings(limits);
    // Repeats the same settings, which must leave the signal count at 1.
    chief.setNetworkUsageSettings(limits);
    c.expect(nus.size() == 1 && chief.networkUsageSettings() == limits, "nusChanged only when a field differs");
    // The speed stays at 1000 and only this flag changes, which exposes a comparison that looks at
    // the speed alone.
    limits.trafficLimitsCompliantMode = true;
    chief.setNetworkUsageSettings(limits);
    c.expect(nus.size() == 2, "every field counts for nusChanged");

    const QNetworkProxy p(QNetworkProxy::HttpProxy, "proxy.example", 3128);
    chief.setProxy(p);
    chief.setProxy(p);
    c.expect(proxy.size() == 1 && chief.proxy() == p, "setProxy signals only a different proxy");
    const QList<QNetworkProxy> fixed = chief.proxies(QNetworkProxyQuery(QUrl("http://x.example/")), false);
    c.expect(fixed.size() == 1 && fixed.first() == p, "a fixed proxy serves every request");
}

// Must run on a chief whose proxy has not been set, since it expects the fallback answer.
void checkDefaults(AbstractNetworkAccessChief& chief, ContractCheck& c)
{
    const QList<QNetworkProxy> none = chief.proxies(QNetworkProxyQuery(QUrl("http://x.example/")), false);
    c.expect(none.size() == 1 && none.first() == QNetworkProxy(), "without proxy or factory: one default proxy");
    // Two calls must give the same pointer, so the object cannot be made anew on each call.
    c.expect(chief.consumersStats() != nullptr && chief.consumersStats() == chief.consumersStats(),
             "the chief keeps one consumers statistics object");
}
}

QString checkNetworkAccessChiefContract(const NetworkAccessChiefMaker& make)
{
    ContractCheck c;
    if (auto chief = make())
        checkDefaults(*chief, c);
    if (auto chief = make())
        checkManagerSharing(*chief, c);
    if (auto chief = make())
        checkSignals(*chief, c);
    return c.result();
}
