/*
 * Carries a converted-files record and its field mask through a map. Empty parts are left out but
 * keep their bit in the mask, which lets a reader tell a part that was emptied from one that was
 * not selected.
 */
#include "inet/qt/download/manager/abstractdownloadpersistentinfo3keyvalue.h"

#include "inet/qt/download/keyvalueword.h"

namespace {

QString info3Key(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash toVariantHash(const AbstractDownloadPersistentInfo3& info, quint64 fields)
{
    using Info3 = AbstractDownloadPersistentInfo3;
    QVariantHash hash;
    // Selecting only Mp3Part when mp3 is empty gives a map with just "fields"; read back, that is
    // an empty mp3 whose bit is set.
    if ((fields & Info3::Mp3Part) && !info.mp3.isEmpty())
        hash.insert(info3Key("mp3"), info.mp3.toVariant());
    if ((fields & Info3::Mp4Part) && !info.mp4.isEmpty())
        hash.insert(info3Key("mp4"), info.mp4.toVariant());
    if (fields != Info3::AllFields)
        hash.insert(info3Key("fields"), wordToVariant(fields));
    return hash;
}

AbstractDownloadPersistentInfo3 persistentInfo3FromVariantHash(const QVariantHash& hash, quint64* fields)
{
    using Info3 = AbstractDownloadPersistentInfo3;
    Info3 info;
    if (const auto it = hash.constFind(info3Key("mp3")); it != hash.cend())
        info.mp3 = Info3::Part::fromVariant(*it);
    if (const auto it = hash.constFind(info3Key("mp4")); it != hash.cend())
        info.mp4 = Info3::Part::fromVariant(*it);
    if (fields) {
        const auto it = hash.constFind(info3Key("fields"));
        *fields = it == hash.cend() ? quint64(Info3::AllFields) : it->toULongLong();
    }
    return info;
}
