#pragma once

// Registers the browser kinds (KnownWebBrowsers of
// "org.veltrane.vlt.knownwebbrowsers" 1.0) and the HoverHandler item of
// "CppControls" 1.0 for QML. Once per process, before the QML is loaded.
void registerCppQmlIntegrationTypes();
