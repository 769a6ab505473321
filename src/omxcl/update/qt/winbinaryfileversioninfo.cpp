/*
 * Turns the resource found by WinPeVersionResourceReader into two numeric versions and nine texts.
 * Each read clears the object, fetches the raw block, wraps it in a WinVersionResource and hands
 * it to parse, which takes the numbers from the fixed part, settles on one string table and
 * queries the texts there by path. serialize is a separate way in and out that carries the numeric
 * versions as strings.
 */
#include "update/qt/winbinaryfileversioninfo.h"

#include <QFile>

#include "update/qt/omxserializationiostream.h"
#include "update/qt/winpeversionresourcereader.h"
#include "update/qt/winversionresource.h"

namespace {

// VS_FIXEDFILEINFO: signature, structure version, then the four version words.
constexpr int fixedInfoSize = 52;
constexpr int fixedFileVersionMs = 8;
constexpr int fixedProductVersionMs = 16;
// The longest string-table key we take: the sub-block name of Windows fits 200 characters.
constexpr int maxStringTableKey = 160;

// Each dword packs two parts, the high word first: 0x00010002 and 0x00030000 give 1, 2, 3, 0, and
// the trailing zero is dropped to leave 1, 2, 3. Two parts are kept even when both are zero.
AppVersion versionFromFixed(const WinVersionResource& r, int at)
{
    const quint32 ms = r.dword(at);
    const quint32 ls = r.dword(at + 4);
    std::vector<AppVersion::Part> parts = {{ms >> 16, 0}, {ms & 0xFFFF, 0}, {ls >> 16, 0}, {ls & 0xFFFF, 0}};
    while (parts.size() > 2 && parts.back().value == 0)
        parts.pop_back();
    return AppVersion(std::move(parts));
}

bool isAsciiLetterOrDigit(quint16 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string withoutControls(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            kept.append(c);
    }
    return kept.toStdString();
}

} // namespace

WinBinaryFileVersionInfo::WinBinaryFileVersionInfo(const QString& path)
{
    // A null path leaves the object empty without touching a file.
    if (!path.isNull())
        read(path);
}

void WinBinaryFileVersionInfo::clear()
{
    *this = WinBinaryFileVersionInfo();
}

bool WinBinaryFileVersionInfo::read(const QString& path)
{
    clear();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && read(&file);
}

bool WinBinaryFileVersionInfo::read(QIODevice* device)
{
    clear();
    QByteArray block;
    if (!WinPeVersionResourceReader(device).read(&block))
        return false;
    // The buffer lives on the heap and only for this call.
    if (parse(WinVersionResource(std::move(block))))
        return true;
    clear();
    return false;
}

QString WinBinaryFileVersionInfo::firstStringTableKey(const WinVersionResource& resource, int fixedEnd)
{
    static const QString marker = QStringLiteral("StringFileInfo");
    const QByteArray& block = resource.block();
    const int size = int(block.size());
    const int markerBytes = int(marker.size()) * 2;
    int found = -1;
    for (int at = fixedEnd; at + markerBytes <= size && found < 0; ++at) {
        int i = 0;
        while (i < marker.size() && resource.word(at + 2 * i) == marker.at(i).unicode())
            ++i;
        if (i == marker.size())
            found = at;
    }
    if (found < 0)
        return QString();
    // The key, its terminator and the header of the first string table.
    for (int at = found + 36; at + 16 <= size; ++at) {
        // The marker's 28 bytes, 2 of terminator and 6 of header make the 36 skipped. From there
        // the start moves by single bytes, so padding needs no calculation; a start one byte off
        // reads the digits "04" as 0x3400, which is no ASCII character.
        QString key;
        int end = at;
        while (end + 2 <= size && isAsciiLetterOrDigit(resource.word(end)) && key.size() <= maxStringTableKey) {
            key.append(QChar(resource.word(end)));
            end += 2;
        }
        // The loop above may gather one character more than the limit, which is how a run that is
        // too long shows itself here. A key must also be closed by a terminator inside the block.
        if (key.size() >= 8 && key.size() <= maxStringTableKey && end + 2 <= size && resource.word(end) == 0)
            return key;
    }
    return QString();
}

// Fails only when both the fixed part and the translation list are missing. A fixed part without a
// usable string table is still a success, with the numbers set and the texts left empty. A text
// that is not found becomes an empty string and does not fail the call.
bool WinBinaryFileVersionInfo::parse(const WinVersionResource& resource)
{
    int fixedAt = 0;
    int fixedSize = 0;
    const bool fixed = resource.queryValue(QStringLiteral("\\"), &fixedAt, &fixedSize) && fixedSize >= fixedInfoSize;
    if (fixed) {
        productVersion = versionFromFixed(resource, fixedAt + fixedProductVersionMs);
        fileVersion = versionFromFixed(resource, fixedAt + fixedFileVersionMs);
    }

    // The English table when the translation list has one, else its first.
    bool useTranslation = false;
    quint16 language = 0;
    quint16 codePage = 0;
    QString key;
    int tableAt = 0;
    int tableSize = 0;
    if (resource.queryValue(QStringLiteral("\\VarFileInfo\\Translation"), &tableAt, &tableSize) && tableSize >= 4) {
        useTranslation = true;
        language = resource.word(tableAt);
        codePage = resource.word(tableAt + 2);
        for (int at = tableAt; at + 4 <= tableAt + tableSize; at += 4) {
            // The low ten bits of a language id are its primary language, 9 for English, so 0x0409
            // and 0x0809 both match while 0x0407 gives 7 and does not.
            if ((resource.word(at) & 0x3FF) == 9) {
                language = resource.word(at);
                codePage = resource.word(at + 2);
                break;
            }
        }
    } else {
        if (!fixed)
            return false;
        key = firstStringTableKey(resource, fixedAt + fixedInfoSize);
        if (key.isEmpty())
            return true;
    }

    const auto subBlock = [&](const char* name) {
        // Language 0x0409 with code page 1200 gives the table 040904b0. The hex digits come out in
        // lower case, which is fine because queryValue compares names without regard to case.
        const QString table = useTranslation ? QStringLiteral("%1%2")
                                                   .arg(language, 4, 16, QLatin1Char('0'))
                                                   .arg(codePage, 4, 16, QLatin1Char('0'))
                                             : key;
        return QStringLiteral("\\StringFileInfo\\%1\\%2").arg(table, QLatin1String(name));
    };
    const auto readText = [&](const char* name, std::string& field) {
        QString value;
        bool found = resource.queryText(subBlock(name), &value);
        // Tables written for language 0 are often stored under US English.
        if (!found && useTranslation && language == 0) {
            // Both lambdas hold language by reference, so the switch lasts for the texts read
            // after this one, whether or not the retry finds this text.
            language = 0x409;
            found = resource.queryText(subBlock(name), &value);
        }
        field = found ? withoutControls(value) : std::string();
    };
    readText("ProductVersion", ProductVersion);
    readText("ProductName", ProductName);
    readText("FileDescription", FileDescription);
    readText("CompanyName", CompanyName);
    readText("FileVersion", FileVersion);
    readText("InternalName", InternalName);
    readText("LegalCopyright", LegalCopyright);
    readText("OriginalFilename", OriginalFilename);
    readText("SpecialBuild", SpecialBuild);

    if (ProductVersion.empty()) {
        ProductVersion = productVersion.toString();
    } else {
        std::string normal;
        for (char c : ProductVersion) {
            if (c == ' ' && !normal.empty() && normal.back() == '.')
                continue;
            normal += c == ',' ? '.' : c;
        }
        ProductVersion = normal;
    }
    return true;
}

bool WinBinaryFileVersionInfo::serialize(omxSerializationIoStream& io, unsigned)
{
    std::string productDigits = productVersion.toString();
    std::string fileDigits = fileVersion.toString();
    const bool ok = io.serializeValue("ProductName", ProductName) && io.serializeValue("ProductVersion", ProductVersion) &&
        io.serializeValue("ProductVersionDigit", productDigits) && io.serializeValue("FileVersion", FileVersion) &&
        io.serializeValue("FileVersionDigit", fileDigits) && io.serializeValue("FileDescription", FileDescription) &&
        io.serializeValue("InternalName", InternalName) && io.serializeValue("LegalCopyright", LegalCopyright) &&
        io.serializeValue("OriginalFilename", OriginalFilename) && io.serializeValue("CompanyName", CompanyName) &&
        io.serializeValue("SpecialBuild", SpecialBuild);
    // The numeric versions are replaced only after the whole chain of fields has been read.
    if (ok && io.isReading()) {
        productVersion.fromString(productDigits);
        fileVersion.fromString(fileDigits);
    }
    return ok;
}
