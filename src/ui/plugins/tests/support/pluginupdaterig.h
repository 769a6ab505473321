#pragma once

#include "modulesrig.h"
#include "networkcorefixture.h"
#include "wwwtestserver.h"

#include <QSharedPointer>
#include <QTemporaryDir>
#include <memory>

class AbstractDownloadFactory;

// The real web module over the network core on a SQLite file, and a loopback
// HTTPS server whose certificate the user has accepted once. The user's cache
// folder lies in the rig's folder.
struct PluginUpdateRig
{
    PluginUpdateRig();
    ~PluginUpdateRig();

    // False when the module cannot be loaded or the server's host not learnt.
    bool start();
    bool stop();

    QTemporaryDir dir;
    WwwTestServer server{true};
    std::unique_ptr<EntryLoader> web;
    std::unique_ptr<NetworkCoreFixture> core;
    std::unique_ptr<ModulesRig> rig;
    QSharedPointer<AbstractDownloadFactory> factory;
    QByteArray savedCacheHome;
};
