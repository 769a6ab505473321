// A module library with the uid of the BitTorrent module that makes no
// downloads and records the options it is given, for the engine's tests.
#include "abstractdownloadmoduleentry.h"
#include "inet/qt/download/abstractdownload.h"

#include <QVariantList>

namespace {

class RecordingTorrentModule : public AbstractDownloadModule
{
public:
    RecordingTorrentModule(const QByteArray&, QObject* parent) : AbstractDownloadModule(parent) {}
    QString uniqueId() override { return QStringLiteral("downloadstorrent"); }
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl&) const override { return false; }
    std::unique_ptr<AbstractDownload> createDownload(qint64, QObject*) override { return nullptr; }

    // Each option as the list [name, value], in the order given.
    void setCustomOption(const QString& name, const QVariant& value) override
    {
        m_options.append(QVariant(QVariantList {name, value}));
    }
    QVariant getCustomInfo(const QString& id) const override
    {
        return id == QLatin1String("recordedOptions") ? QVariant(m_options) : QVariant();
    }

private:
    QVariantList m_options;
};

using RecordingTorrentEntry = AbstractDownloadModuleStandardEntry<RecordingTorrentModule>;

} // namespace

VLT_DOWNLOADS_MODULE_ENTRY(RecordingTorrentEntry, QStringLiteral("downloadstorrent"))
