#pragma once

#include "wwwtestserver.h"

#include <QtGlobal>

// Points the program's services address at a loopback server that answers
// the online check, so an engine on a machine without a network still counts
// as online and starts its downloads. Lives as long as the test needs it.
struct LoopbackServicesAddress
{
    LoopbackServicesAddress()
    {
        server.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
            WwwTestServer::Response response;
            response.body = "{}";
            return response;
        });
        qputenv("VLT_SERVICES_BASE_URL", server.url("/"));
    }
    ~LoopbackServicesAddress() { qunsetenv("VLT_SERVICES_BASE_URL"); }

    WwwTestServer server;
};
