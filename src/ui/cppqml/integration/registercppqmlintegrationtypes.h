#pragma once

// The browser kinds (KnownWebBrowsers of "org.veltrane.vlt.knownwebbrowsers"
// 1.0), registered by the integration facade; once per process.
void registerKnownWebBrowsersForQml();
// The HoverHandler item of "CppControls" 1.0, registered by the QML engine
// module before the QML is loaded; once per process.
void registerCppQmlIntegrationTypes();
