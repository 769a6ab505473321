// BLOB columns of a downloads database read back at start (the database is a
// file the user may copy in from elsewhere): the key/value stream forms, the
// fast reader of the files and description forms and the record decoders
// behind both, which must agree wherever the fast reader accepts a blob.
#include "app/qt/abstracterrorkeyvalue.h"
#include "downloads/sqlstreamblobvalues.h"
#include "downloads/sqlstreamrecordformsreader.h"
#include "fuzzsupport.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "qt/preview/abstractitempreviewkeyvalue.h"
#include "sqlstreamblob.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char*>(data), qsizetype(size));

    QList<AbstractDownloadFileInfo> files;
    if (SqlStreamRecordFormsReader::readFiles(blob, &files)) {
        if (files != filesFromVariantHashList(SqlStreamBlobValues::toHashList(blob)))
            __builtin_trap();
    } else {
        filesFromVariantHashList(SqlStreamBlobValues::toHashList(blob));
    }
    AbstractDownloadDescription desc;
    if (SqlStreamRecordFormsReader::readDescription(blob, &desc)) {
        if (!(desc == descriptionFromVariantHash(SqlStreamBlobValues::toHash(blob))))
            __builtin_trap();
    }
    if (SqlStreamRecordFormsReader::isEmptyList(blob) && !SqlStreamBlobValues::toVariant(blob).toList().isEmpty())
        __builtin_trap();

    const QVariantHash hash = SqlStreamBlobValues::toHash(blob);
    persistentInfoFromVariantHash(hash);
    errorFromVariantHash(hash);
    previewsInfoFromVariantHash(hash);
    scheduleRecordFromVariantHash(hash);
    itemPreviewFromVariantHash(hash);
    fileDetailsFromVariantHash(hash);
    const QVariant value = SqlStreamBlobValues::toVariant(blob);
    mirrorsFromVariant(value);
    subtitlesFromVariant(value);
    tagDetailsFromVariant(value);
    errorKindsFromVariant(value);
    SqlStreamBlob::toVariant(blob);
    QList<qint64> sizes;
    SqlStreamBlob::read(blob, sizes);
    QList<QStringList> lists;
    SqlStreamBlob::read(blob, lists);
    return 0;
}
