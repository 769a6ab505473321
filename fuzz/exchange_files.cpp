// Files that come from another installation: the downloads exchange file and
// the settings export, read by the real importers into real keepers.
#include <QFile>
#include <QSettings>

#include "appdownloadsexportimport.h"
#include "appsettingsexportimport.h"
#include "appvarianthashfile.h"
#include "fuzzsupport.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/preview/abstractitemspreviewskeeper.h"

namespace {
// The previews' storage: a database table in the program, a map here.
class MemoryItemsPreviewsKeeper : public AbstractItemsPreviewsKeeper
{
public:
    QSet<qint64> ids() const override
    {
        // The list has to sit in a local: cbegin() and cend() must come from the same container,
        // and each keys() call builds a new one.
        const auto keys = m_previews.keys();
        return QSet<qint64>(keys.cbegin(), keys.cend());
    }
    void setPreview(qint64 id, const AbstractItemPreview& preview) override { m_previews.insert(id, preview); }
    AbstractItemPreview preview(qint64 id) const override { return m_previews.value(id); }
    void removePreview(qint64 id) override { m_previews.remove(id); }
    bool hasPreview(qint64 id) const override { return m_previews.contains(id); }
    // Counts up before returning, so the first id is 1 and the id of a removed preview is not
    // handed out again. setPreview() does not move the counter.
    qint64 newPreviewId() override { return ++m_lastId; }

private:
    QHash<qint64, AbstractItemPreview> m_previews;
    qint64 m_lastId = 0;
};
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    // The lowest bit of the first byte picks the importer and the bytes after it are the file:
    // 0x03 means settings, 0x02 downloads.
    const bool settingsFile = in.byte() & 1;
    const QByteArray bytes = in.rest();
    QVariantHash hash;
    // Runs in both modes, ahead of either importer. The map is not looked at afterwards; the
    // decoder only has to come to an end on these bytes.
    AppVariantHashFile::deserialize(bytes, &hash);
    const QString path = fuzzWriteFile(QStringLiteral("exchange.bin"), bytes);

    if (settingsFile) {
        const QString iniPath = fuzzTempDir() + QStringLiteral("/settings.ini");
        // The name is fixed, so settings an earlier input left in the same directory would be read
        // back. The old file has to go before QSettings opens the path.
        QFile::remove(iniPath);
        auto ini = QSharedPointer<QSettings>::create(iniPath, QSettings::IniFormat);
        AppSettingsExportImport importer(ini, QSharedPointer<QtAppSettingsInMemoryManager>::create());
        importer.importSettings(path);
        return 0;
    }

    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AppDownloadsExportImport importer(QSharedPointer<AppDownloadsExportImport::IdCounter>::create(1), keeper, nullptr,
                                      QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create(),
                                      QSharedPointer<MemoryItemsPreviewsKeeper>::create());
    // Records are checked only after a result code of 0; an import may refuse its file with
    // another code.
    if (importer.importDownloads(path).code == 0) {
        // Whatever is taken in stays inside its download folder.
        for (const auto& ref : keeper->infosRefs()) {
            if (!AppDownloadsExportImport::hasSafePaths(*ref.info()))
                __builtin_trap();
        }
    }
    return 0;
}
