/*
 * Brings up the web downloads module against a local HTTPS server and makes the server's host
 * known to the network core. The constructor redirects the cache folder, start() loads the module,
 * builds the core and modules, then runs a probe download to learn the host, and stop() shuts the
 * modules down. The destructor puts the environment back.
 */
#include "pluginupdaterig.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadfactory.h"

#include <QSignalSpy>
#include <QTest>

PluginUpdateRig::PluginUpdateRig()
{
    savedCacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
}

PluginUpdateRig::~PluginUpdateRig()
{
    // Null means the variable was not set, which differs from set but empty, so it is removed
    // rather than set to an empty value.
    if (savedCacheHome.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCacheHome);
}

bool PluginUpdateRig::start()
{
    qRegisterMetaType<AbstractError>();
    web = std::make_unique<EntryLoader>(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
    if (!web->provider)
        return false;
    core = std::make_unique<NetworkCoreFixture>(dir.path());
    auto collection = QSharedPointer<PackFakeCollection>::create();
    collection->list = {web->provider};
    rig = std::make_unique<ModulesRig>(collection, core.get());
    if (!rig->initialize(true))
        return false;
    factory = rig->modules.downloadFactory();
    if (!factory)
        return false;

    // The user accepts the server's certificate once, as on a first visit.
    server.route("/probe", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
    // Both spies are attached before the command is given, so no early signal is missed.
    QSignalSpy unknown(core->sslErrors.data(), &QtNetworkSslErrorsManager::sslUnknownHost);
    std::unique_ptr<AbstractDownload> probe = factory->create();
    if (!probe)
        return false;
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl(QString::fromLatin1(server.url("/probe")));
    probe->setInfo(info);
    QSignalSpy runs(probe.get(), &AbstractDownload::running);
    probe->doCommand(AdcQueryInfo);
    const auto stopped = [&] {
        for (const auto& args : runs)
            if (!args.at(0).toBool())
                return true;
        return false;
    };
    // Waiting runs the event loop. A probe that stops without reporting an unknown host is a
    // failure too, as there is then no host to add.
    if (!QTest::qWaitFor(stopped, 30000) || unknown.isEmpty())
        return false;
    core->hosts->addHost(unknown.at(0).at(0).value<QtSslHost>());
    return true;
}

bool PluginUpdateRig::stop()
{
    // Released before the modules are shut down, so the rig no longer holds a factory of theirs.
    factory.reset();
    return !rig || rig->initialize(false);
}
