/*
 * Builds ZIP archives in memory from lists of entries, with QuaZip writing into a QBuffer.
 * bannerTestGoodZip() passes a fixed set whose main.qml carries the marker, so two archives can
 * differ and be told apart after unpacking.
 */
#include "bannertestarchives.h"

#include <QBuffer>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

QByteArray bannerTestZip(const QList<BannerTestEntry>& entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    for (const BannerTestEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        // A Unix link: its mode in the high half of the attributes.
        if (entry.link)
            info.externalAttr = quint32(0120777) << 16;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.bytes) != entry.bytes.size())
            return {};
        // An entry must be closed before the next one can be opened in the same archive.
        file.close();
    }
    // Closing writes the central directory; until then the bytes are no readable archive.
    zip.close();
    return bytes;
}

QByteArray bannerTestGoodZip(const QByteArray& marker)
{
    return bannerTestZip({{QStringLiteral("main.qml"),
                           "import QtQuick\nimport org.veltrane.vlt\n// " + marker +
                               "\nRectangle { signal finished(); property bool opened: true; width: 200; height: 100\n"
                               "  MouseArea { anchors.fill: parent; onClicked: Appr.remoteBanner.openUrlInBrowser("
                               "\"https://veltrane.org/offer\") } }\n"},
                          {QStringLiteral("images/"), {}},
                          {QStringLiteral("images/offer.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)},
                          {QStringLiteral("tools.js"), "// helpers\nfunction twice(x) { return 2 * x; }\n"}});
}
