/*
 * Builds a browser's manifest, turns it into JSON text and reads such text back for comparison.
 * forBrowser fills the fields from the constants and the install context; toText writes them by
 * hand in a fixed layout, and fromText parses with Qt, so spacing and key order do not matter when
 * reading. unpackedExtensionId travels with the object but has no field of its own in the text and
 * no part in operator==.
 */
#include "browserhostmanifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "browserhostconstants.h"
#include "browserhostinstallcontext.h"

namespace {

std::string chromeOrigin(const std::string& id)
{
    return "chrome-extension://" + id + "/";
}

// Escapes each slash too, which JSON permits: a/b becomes "a\/b". UTF-8 bytes from 0x80 up pass
// unchanged.
std::string jsonString(const std::string& value)
{
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative; without the cast it
            // would count as below 0x20 and be escaped.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so that is not scanned again; from must not be
    // empty.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool readString(const QJsonObject& object, const char* key, std::string& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key gives an undefined value, which fails here too; out is then untouched.
    if (!value.isString())
        return false;
    out = value.toString().toStdString();
    return true;
}

} // namespace

BrowserhostManifest BrowserhostManifest::forBrowser(KnownWebBrowsers::Browser browser,
                                                    const BrowserhostInstallContext& context)
{
    BrowserhostManifest manifest;
    manifest.unpackedExtensionId = context.unpackedExtensionId;
    if (browser == KnownWebBrowsers::Firefox) {
        manifest.allowed = {BrowserhostConstants::FirefoxAddonId, BrowserhostConstants::FirefoxAddonId2};
    } else if (browser == KnownWebBrowsers::Chrome || browser == KnownWebBrowsers::Brave) {
        manifest.allowed = {chromeOrigin(BrowserhostConstants::ChromeExtensionId),
                            chromeOrigin(BrowserhostConstants::ChromeExtensionId2)};
        // A browser refuses the whole manifest for one bad origin, and every
        // extension would lose the host: a malformed id is left out.
        if (isValidChromeExtensionId(context.unpackedExtensionId))
            manifest.allowed.push_back(chromeOrigin(context.unpackedExtensionId));
    } else {
        // Other browsers get no name, path or allowed list.
        return manifest;
    }
    manifest.name = BrowserhostConstants::HostName;
    manifest.description = BrowserhostConstants::Description;
    // A native Linux path: a backslash in it is part of a name.
    manifest.path = context.hostProgramPath;
    return manifest;
}

bool BrowserhostManifest::isValidChromeExtensionId(const std::string& id)
{
    if (id.size() != 32)
        return false;
    for (const char c : id) {
        if (c < 'a' || c > 'p')
            return false;
    }
    return true;
}

const char* BrowserhostManifest::allowedListKey(KnownWebBrowsers::Browser browser)
{
    // toText and fromText both take the key from here, so they agree on it.
    return browser == KnownWebBrowsers::Firefox ? "allowed_extensions" : "allowed_origins";
}

std::string BrowserhostManifest::toText(KnownWebBrowsers::Browser browser) const
{
    std::string text = "{\n  \"";
    text += allowedListKey(browser);
    text += "\": [";
    for (size_t i = 0; i < allowed.size(); ++i) {
        text += "\n    " + jsonString(allowed[i]);
        if (i + 1 < allowed.size())
            text += ",";
    }
    // An empty list closes at once as []; otherwise the bracket gets its own line.
    text += allowed.empty() ? "]" : "\n  ]";
    text += ",\n  \"description\": " + jsonString(description);
    text += ",\n  \"name\": " + jsonString(name);
    text += ",\n  \"path\": " + jsonString(path);
    text += ",\n  \"type\": " + jsonString(type);
    text += "\n}\n";
    // Brave's text has plain slashes. jsonString puts a backslash before each slash, so the pair
    // found is that escape even after an escaped backslash: \\\/ becomes \\/.
    if (browser == KnownWebBrowsers::Brave)
        replaceAll(text, "\\/", "/");
    return text;
}

bool BrowserhostManifest::fromText(KnownWebBrowsers::Browser browser, const std::string& text)
{
    QJsonParseError error;
    // fromRawData does not copy; text outlives the parse, so its bytes stay valid.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue list = object.value(QLatin1String(allowedListKey(browser)));
    if (!list.isArray())
        return false;
    std::vector<std::string> origins;
    for (const QJsonValue& origin : list.toArray()) {
        if (!origin.isString())
            return false;
        origins.push_back(origin.toString().toStdString());
    }
    // Filled apart, so a failure further down leaves this object as it was.
    BrowserhostManifest read;
    read.allowed = std::move(origins);
    if (!readString(object, "description", read.description) || !readString(object, "name", read.name)
        || !readString(object, "path", read.path) || !readString(object, "type", read.type))
        return false;
    // Not read from the text, so it is carried over before the move replaces this object.
    read.unpackedExtensionId = unpackedExtensionId;
    *this = std::move(read);
    return true;
}

bool BrowserhostManifest::operator==(const BrowserhostManifest& other) const
{
    // The order in allowed counts: the same ids in another order compare as different.
    return allowed == other.allowed && description == other.description && name == other.name
        && path == other.path && type == other.type;
}
