/*
 * Puts the real web module on a network core and routes the update check to a loopback server that
 * the test scripts. start() loads the module, builds the rig, sets the route and writes the
 * service's address to a scratch settings file before the rig is initialised; stop() shuts the rig
 * down. Tests fill answers beforehand and read the requests back with checks().
 */
#pragma once

#include "appservicesaddress.h"
#include "loopbackservicesaddress.h"

#include <QTemporaryDir>
#include <memory>

#include "modulesrig.h"
#include "networkcorefixture.h"
#include "wwwtestserver.h"

// The real web module over the network core, and the update service's check
// address on a loopback server whose answers the test scripts.
struct UpdatesWeb
{
    // Declared first and so destroyed last, after the network core that was given its path.
    QTemporaryDir folder;
    std::unique_ptr<EntryLoader> web;
    std::unique_ptr<NetworkCoreFixture> core;
    std::unique_ptr<ModulesRig> rig;
    WwwTestServer service;
    // Taken from the front, one for each check request; when the list is empty, lastAnswer serves
    // again and again.
    QList<WwwTestServer::Response> answers;
    WwwTestServer::Response lastAnswer{200, {}, R"({"version":"1.0.0.0","downloadURL":"http://127.0.0.1:1/s","installParameters":""})"};

    bool start()
    {
        web = std::make_unique<EntryLoader>(qEnvironmentVariable("VLT_BIN_DIR") + "/libdownloadsweb.so");
        if (!web->provider)
            return false;
        core = std::make_unique<NetworkCoreFixture>(folder.path());
        auto collection = QSharedPointer<PackFakeCollection>::create();
        collection->list = {web->provider};
        rig = std::make_unique<ModulesRig>(collection, core.get());
        // The handler keeps a pointer to this object, so the object must not be moved after
        // start().
        service.route("/vlt6/checkupdate/", [this](const WwwTestServer::Request&) {
            return answers.isEmpty() ? lastAnswer : answers.takeFirst();
        });
        AppServicesAddress::setSettingsFilePath(LoopbackServicesAddress::scratchSettingsFile(service.url("/")));
        return rig->initialize(true);
    }
    void stop()
    {
        // There is no rig if start() gave up because the module did not load.
        if (rig)
            rig->initialize(false);
    }
    // The check requests since the last forget().
    QList<QByteArray> checks() const
    {
        QList<QByteArray> paths;
        const auto requests = service.requests();
        // With five requests logged and seen at 3, the paths at indexes 3 and 4 are returned.
        for (qsizetype i = seen; i < requests.size(); ++i)
            paths << requests.at(i).path;
        return paths;
    }
    void forget() { seen = service.requests().size(); }
    qsizetype seen = 0;
};
