/*
 * Reads the stored forms of download files and descriptions straight into records, walking the
 * bytes with SqlStreamFormWalker. A form is a count followed by entries of key, type header and
 * value, and each entry's value must be consumed exactly, or what follows is misread. Fields of
 * the expected type go directly into the record; others pass through a QVariant and a setter. A
 * failed read returns false up the chain, and the public readers assign the caller's object only
 * at the end.
 */
#include "qt/db/downloads/sqlstreamrecordformsreader.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/sqlstreamformwalker.h"

namespace {

using Walker = SqlStreamFormWalker;

// Compared in place: QStringView's == calls into Qt for every key of the
// same length, and a row's forms hold some thirty keys.
template <qsizetype N>
Q_ALWAYS_INLINE bool is(QStringView key, const char16_t (&name)[N])
{
    // N counts the literal's closing zero: u"size" has N = 5 and matches a key of 4 characters.
    if (key.size() != N - 1)
        return false;
    const char16_t* text = key.utf16();
    for (qsizetype i = 0; i < N - 1; ++i) {
        if (text[i] != name[i])
            return false;
    }
    return true;
}

// A field stored with the type its writer gives it is read straight into the
// record; any other value goes through a QVariant and the general setter,
// which converts it as the general path does.
int* intDetail(AbstractFileDetails& d, QStringView key)
{
    // Null means the key is no int field; the caller then falls back to the general setter. The
    // caller must have checked the stored type, since the pointer is read into as an int.
    return is(key, u"type")       ? &d.type
           : is(key, u"width")    ? &d.width
           : is(key, u"height")   ? &d.height
           : is(key, u"bitrate")  ? &d.bitrate
           : is(key, u"fps")      ? &d.fps
           : is(key, u"duration") ? &d.duration
                                  : nullptr;
}

QString* textDetail(AbstractFileDetails& d, QStringView key)
{
    return is(key, u"contentType") ? &d.contentType
           : is(key, u"format")    ? &d.format
           : is(key, u"language")  ? &d.language
                                   : nullptr;
}

// Keys the form lacks keep the defaults of an empty form. On failure `details` may be partly
// filled, so the caller passes a local object.
bool readFileDetailsForm(Walker& walker, AbstractFileDetails* details)
{
    *details = fileDetailsOfEmptyForm();
    quint32 entries = 0;
    if (!walker.readCount(&entries))
        return false;
    QStringView key;
    for (quint32 i = 0; i < entries; ++i) {
        quint32 type = 0;
        if (!walker.readKey(&key) || !walker.readTypeHeader(&type))
            return false;
        // The type is tested before the key: a "width" stored as a 64-bit number gets no field
        // here and is converted by the setter below.
        if (int* field = type == QMetaType::Int ? intDetail(*details, key) : nullptr) {
            if (!walker.readInt(field))
                return false;
            continue;
        }
        if (QString* field = type == QMetaType::QString ? textDetail(*details, key) : nullptr) {
            if (!walker.readText(field))
                return false;
            continue;
        }
        // A value is read even when its key is unknown, because that moves the walker on to the
        // next key.
        QVariant value;
        if (!walker.readValue(type, &value))
            return false;
        setFileDetailsValue(*details, key, value);
    }
    return true;
}

// Covers only values stored as LongLong; an "offset" stored as Int takes the QVariant path in the
// caller.
qint64* sectionNumber(AbstractDownloadFileSection& section, QStringView key)
{
    return is(key, u"offset") ? &section.offset
           : is(key, u"size") ? &section.size
           : is(key, u"done") ? &section.done
                              : nullptr;
}

bool readFileSectionsForm(Walker& walker, QList<AbstractDownloadFileSection>* sections)
{
    quint32 count = 0;
    if (!walker.readCount(&count))
        return false;
    // Built aside, so a failure in a later section leaves `sections` as it was.
    QList<AbstractDownloadFileSection> read;
    read.reserve(count);
    QStringView key;
    for (quint32 i = 0; i < count; ++i) {
        quint32 type = 0;
        quint32 entries = 0;
        // Sections are items of a variant list, so each has a type header before its hash. An item
        // of another type fails the whole list.
        if (!walker.readTypeHeader(&type) || type != Walker::HashType || !walker.readCount(&entries))
            return false;
        AbstractDownloadFileSection section;
        for (quint32 j = 0; j < entries; ++j) {
            quint32 valueType = 0;
            if (!walker.readKey(&key) || !walker.readTypeHeader(&valueType))
                return false;
            if (qint64* field = valueType == QMetaType::LongLong ? sectionNumber(section, key) : nullptr) {
                if (!walker.readLongLong(field))
                    return false;
                continue;
            }
            QVariant value;
            if (!walker.readValue(valueType, &value))
                return false;
            setFileSectionValue(section, key, value);
        }
        read.append(section);
    }
    *sections = std::move(read);
    return true;
}

// The file's own fields of the writer's types; false when `key` with `type`
// is none of them, and nothing was read.
bool readPlainFileField(Walker& walker, QStringView key, quint32 type, AbstractDownloadFileInfo* file, bool* ok)
{
    *ok = true;
    // Each type is compared only with the names stored under it. A "size" stored as Int therefore
    // matches nothing here and goes to the general setter.
    switch (type) {
    case QMetaType::Int:
        if (is(key, u"originType"))
            *ok = walker.readInt(&file->originType);
        else if (is(key, u"priority"))
            *ok = walker.readInt(&file->priority);
        else
            return false;
        return true;
    case QMetaType::UInt:
        if (!is(key, u"flags"))
            return false;
        {
            // Stored unsigned but held as an int: the bits are kept, so 0xFFFFFFFF becomes -1.
            quint32 flags = 0;
            *ok = walker.readUInt(&flags);
            file->flags = int(flags);
        }
        return true;
    case QMetaType::LongLong:
        if (is(key, u"size")) {
            *ok = walker.readLongLong(&file->size);
        } else if (is(key, u"writeOffset")) {
            *ok = walker.readLongLong(&file->writeOffset);
        } else if (is(key, u"lastModified")) {
            qint64 ms = 0;
            *ok = walker.readLongLong(&ms);
            // Milliseconds since the epoch become a local time; 0 is a valid date in 1970, not an
            // unset one. After a failed read the value set here does not matter, as the caller
            // gives up the file.
            file->lastModified = QDateTime::fromMSecsSinceEpoch(ms);
        } else {
            // The value is still unread at this point, which the caller relies on to read it as a
            // QVariant.
            return false;
        }
        return true;
    case QMetaType::QString:
        if (is(key, u"path"))
            *ok = walker.readText(&file->path);
        else if (is(key, u"tmpPath"))
            *ok = walker.readText(&file->tmpPath);
        else
            return false;
        return true;
    default:
        return false;
    }
}

// Sets only the fields the form names, so the caller must pass a file that already holds the
// defaults.
bool readFileForm(Walker& walker, AbstractDownloadFileInfo* file)
{
    quint32 entries = 0;
    if (!walker.readCount(&entries))
        return false;
    QStringView key;
    for (quint32 i = 0; i < entries; ++i) {
        quint32 type = 0;
        if (!walker.readKey(&key))
            return false;
        // Decided before the nested forms read keys of their own over this one.
        const bool details = is(key, u"details");
        const bool sections = is(key, u"sections");
        if (!walker.readTypeHeader(&type))
            return false;
        if (details) {
            // Set whole: details that stay empty take no block.
            AbstractFileDetails read;
            // Nested forms have no general path: "details" that are not a hash, or "sections" that
            // are not a list, fail the whole file.
            if (type != Walker::HashType || !readFileDetailsForm(walker, &read))
                return false;
            file->details = read;
        } else if (sections) {
            if (type != Walker::ListType || !readFileSectionsForm(walker, &file->sections))
                return false;
        } else {
            // Two answers come back: the return value says whether the field was recognised, `ok`
            // whether reading it succeeded. Only an unrecognised field may go on to readValue(),
            // since a recognised one is already consumed.
            bool ok = true;
            if (readPlainFileField(walker, key, type, file, &ok)) {
                if (!ok)
                    return false;
                continue;
            }
            QVariant value;
            if (!walker.readValue(type, &value))
                return false;
            setFileInfoValue(*file, key, value);
        }
    }
    return true;
}

} // namespace

bool SqlStreamRecordFormsReader::readFiles(const QByteArray& blob, QList<AbstractDownloadFileInfo>* files)
{
    Walker walker(blob);
    quint32 count = 0;
    if (!walker.readCount(&count))
        return false;
    // Made once and copied for each file, so the defaults are not worked out again per row.
    static const AbstractDownloadFileInfo s_emptyForm = fileInfoOfEmptyForm();
    QList<AbstractDownloadFileInfo> read;
    read.reserve(count);
    // These files are bare hashes with no type header before each, unlike the sections inside
    // them.
    for (quint32 i = 0; i < count; ++i) {
        AbstractDownloadFileInfo file = s_emptyForm;
        if (!readFileForm(walker, &file))
            return false;
        read.append(std::move(file));
    }
    // Checked before the assignment, so a walker in error leaves `files` unchanged even if the
    // loop finished.
    if (!walker.isOk())
        return false;
    *files = std::move(read);
    return true;
}

bool SqlStreamRecordFormsReader::readDescription(const QByteArray& blob, AbstractDownloadDescription* desc)
{
    Walker walker(blob);
    quint32 entries = 0;
    if (!walker.readCount(&entries))
        return false;
    // Starts from what an empty hash gives, so a key missing from the blob reads as it would on
    // the general path.
    AbstractDownloadDescription read = descriptionFromVariantHash({});
    QStringView key;
    for (quint32 i = 0; i < entries; ++i) {
        quint32 type = 0;
        if (!walker.readKey(&key) || !walker.readTypeHeader(&type))
            return false;
        // Texts, and the usual empty list of types, straight into the record.
        QString* text = type != QMetaType::QString         ? nullptr
                        : is(key, u"title")           ? &read.title
                        : is(key, u"mediaDurationHr") ? &read.mediaDurationHr
                        : is(key, u"ageHr")           ? &read.ageHr
                                                      : nullptr;
        if (text) {
            if (!walker.readText(text))
                return false;
            continue;
        }
        // A preview address stored as another type, such as a text, is left to the setter below.
        if (type == QMetaType::QUrl && is(key, u"previewImageUrl")) {
            if (!walker.readUrl(&read.previewImageUrl))
                return false;
            continue;
        }
        if (type == Walker::ListType && is(key, u"filesTypes")) {
            quint32 count = 0;
            // Only peeked: for a list with items, readValue() below must still find the count in
            // place.
            if (!walker.peekCount(&count))
                return false;
            if (count == 0) {
                // Takes the peeked zero off the walker; without it the next key would be read from
                // the count's bytes.
                walker.readCount(&count);
                read.filesTypes.clear();
                continue;
            }
        }
        QVariant value;
        if (!walker.readValue(type, &value))
            return false;
        setDescriptionValue(read, key, value);
    }
    *desc = std::move(read);
    return true;
}

// Recognises the blob of a variant holding an empty list without building the list. A different
// type, a count of 1 or more, or bytes left after the count all give false, so true means the blob
// is exactly that.
bool SqlStreamRecordFormsReader::isEmptyList(const QByteArray& blob)
{
    Walker walker(blob);
    quint32 type = 0;
    quint32 count = 0;
    return walker.readTypeHeader(&type) && type == Walker::ListType && walker.readCount(&count) && count == 0
           && walker.atEnd();
}
