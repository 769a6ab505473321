#pragma once

// The names by which the browsers and their stores know the program's
// native-messaging host and extensions. The extension side uses the same
// values (the test extension included), so they never change.
namespace BrowserhostConstants {

// The manifest's "name" and the manifest file's base name in every browser.
inline constexpr char HostName[] = "org.veltrane.browserhost";
inline constexpr char Description[] = "Veltrane";

// Chrome extension ids: 32 letters "a" to "p".
inline constexpr char ChromeExtensionId[] = "kpgjcmfbgehmaojlffbijcohinbanpdk";
inline constexpr char ChromeExtensionId2[] = "obmjhpbkfjbioebbcgnnlmoknaingddb";

inline constexpr char FirefoxAddonId[] = "browserhost@veltrane.org";
inline constexpr char FirefoxAddonId2[] = "browserhost2@veltrane.org";

inline constexpr char FirefoxAddonPage[] = "https://addons.mozilla.org/firefox/addon/veltrane/";
inline constexpr char ChromeExtensionPage[] =
    "https://chromewebstore.google.com/detail/kpgjcmfbgehmaojlffbijcohinbanpdk";

} // namespace BrowserhostConstants
