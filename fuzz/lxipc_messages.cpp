// The messages a client sends the engine's server once its frames are cut:
// the byte message decoded (QDataStream or CBOR) into a key/value map, routed
// by name, and the records inside decoded and applied to real records.
#include "abstractdownloadmergetaskoptions.h"
#include "app/qt/abstracterrorkeyvalue.h"
#include "fuzzsupport.h"
#include "idstovariantlist.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfokeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/alonedownloadinfochanger.h"
#include "lxipcfeed.h"
#include "lxipcdownloadsinfoschangerserver.h"
#include "lxipcdownloadsinfosserver.h"
#include "lxipcremotedownloadsmergeoptionschooserserver.h"
#include "mergechoicepair.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"

namespace {
// The engine's records, as few as show every kind of change.
QSharedPointer<AbstractDownloadsInfosKeeper> makeKeeper()
{
    // Record 1 has three files, file0.bin to file2.bin, of 1000, 2000 and 3000 bytes, and record 2
    // is default-built. A message that names another id meets a missing record.
    auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    AbstractDownloadPersistentInfo parent;
    parent.title = QStringLiteral("batch");
    for (int i = 0; i < 3; ++i) {
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("file%1.bin").arg(i);
        file.size = 1000 * (i + 1);
        parent.files.append(file);
    }
    keeper->add(1, parent);
    keeper->add(2, AbstractDownloadPersistentInfo());
    return keeper;
}

class FuzzInfosChanger : public AbstractDownloadsInfosChanger
{
public:
    explicit FuzzInfosChanger(QSharedPointer<AbstractDownloadsInfosKeeper> keeper) : m_keeper(std::move(keeper)) {}
    QSharedPointer<AbstractDownloadInfoChanger> downloadInfoChanger(qint64 id) override
    {
        const auto ref = m_keeper->infoRef(id, false);
        // An id without a record gives a null changer, which the caller has to expect.
        if (ref.isNull())
            return {};
        return QSharedPointer<AloneDownloadInfoChanger>::create(ref, nullptr);
    }
    void setDownloadsOrder(QList<qint64> ids, QList<qint64> orders) override
    {
        // The lists pair up by index, so unequal lengths refuse the whole request: ids {1, 2} with
        // orders {5} change nothing, where the loop would otherwise read past the end of the
        // orders.
        if (ids.size() != orders.size())
            return;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const auto ref = m_keeper->infoRef(ids[i], false);
            // An unknown id is skipped and the rest still get their order; for an id listed twice
            // the later entry wins.
            if (!ref.isNull()) {
                // Held in a local so that the write below happens under the record's lock. Each
                // record is locked in its turn, so the reordering as a whole is not one atomic
                // step.
                const auto lock = ref.writeLocker();
                ref.rwInfo()->order = orders[i];
            }
        }
    }

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_keeper;
};

class FuzzMergeChooser : public AbstractDownloadsMergeOptionsChooser
{
public:
    void choose(qint64 newId, qint64 existingId, AbstractDownloadMergeTaskOptions options,
                AbstractDownloadMergeTaskOptions) override
    {
        // Answers from inside the call with the first of the two option sets, so a directly
        // connected receiver hears the choice before choose() returns.
        emit choosen(newId, existingId, false, options);
    }
    // Nothing is left pending to abort, since choose() has already answered.
    void abortChoose(qint64, qint64) override {}
};

// Every record decoder the server side runs on what a client hands it.
class DecodersPart : public QtAbstractLxIpcPart
{
public:
    void processLx(QVariantHash hash) override
    {
        decode(hash);
        // A record may be the whole message or the value of one of its keys, so maps one level
        // down are decoded too. Both map types pass, as toHash() converts either.
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            if (it->typeId() == QMetaType::QVariantHash || it->typeId() == QMetaType::QVariantMap)
                decode(it->toHash());
        }
    }

private:
    static void decode(const QVariantHash& hash)
    {
        // Where a decoded record goes back through toVariantHash(), the encoder meets values made
        // by the client as well. No result is compared.
        const AbstractDownloadPersistentInfo info = persistentInfoFromVariantHash(hash);
        toVariantHash(info);
        toVariantHash(newDownloadsRequestFromVariantHash(hash));
        toVariantHash(previewsInfoFromVariantHash(hash));
        toVariantHash(scheduleRecordFromVariantHash(hash));
        toVariantHash(itemPreviewFromVariantHash(hash));
        toVariantHash(errorFromVariantHash(hash));
        runTimeInfoFromVariantHash(hash);
        quint64 fields = 0;
        persistentInfo3FromVariantHash(hash, &fields);
        AbstractDownloadMergeTaskOptions::fromVariantHash(hash);
        MergeChoicePair::read(hash);
        // A missing key gives an invalid QVariant, so these three readers also run with no value
        // at all.
        idsFromVariant(hash.value(QStringLiteral("ids")));
        tagDetailsFromVariant(hash.value(QStringLiteral("details")));
        errorKindsFromVariant(hash.value(QStringLiteral("kinds")));
    }
};
} // namespace

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const bool cbor = in.byte() & 1;

    // Built anew for each input, so no change carries over to the next, and shared by the infos
    // server and the changer, so both work on the same records.
    const auto keeper = makeKeeper();
    const auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
    root->addPart(QtLxIpcHandshakePart::name(),
                  QSharedPointer<QtLxIpcHandshakePart>::create(QSharedPointer<QtToggleSwitchSimpleObject>::create(),
                                                                1, 1, 0),
                  false, false);
    root->addPart(LxIpcDownloadsInfosServer::name(), QSharedPointer<LxIpcDownloadsInfosServer>::create(keeper), false,
                  false);
    root->addPart(QStringLiteral("downloadsInfosChanger"),
                  QSharedPointer<LxIpcDownloadsInfosChangerServer>::create(
                      QSharedPointer<FuzzInfosChanger>::create(keeper)),
                  false, false);
    root->addPart(QStringLiteral("downloadsMergeOptionsChooser"),
                  QSharedPointer<LxIpcRemoteDownloadsMergeOptionsChooserServer>::create(
                      QSharedPointer<FuzzMergeChooser>::create()),
                  false, false);
    root->addPart(QStringLiteral("decoders"), QSharedPointer<DecodersPart>::create(), false, false);

    lxipcFeedMessage(root, cbor, in.rest());
    return 0;
}
