#pragma once

// Fills the frontend client module's factory with the browser integration
// library's client end; the browser host and vlt call it once before they
// build the module.
class AppFrontendClientParts
{
public:
    static void fill();
};
