#include "qt/db/downloads/sqlstreamrecordformsreader.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/sqlstreamformwalker.h"

namespace {

using Walker = SqlStreamFormWalker;

bool readFileDetailsForm(Walker& walker, AbstractFileDetails* details)
{
    *details = fileDetailsOfEmptyForm();
    quint32 entries = 0;
    if (!walker.readCount(&entries))
        return false;
    QStringView key;
    QVariant value;
    for (quint32 i = 0; i < entries; ++i) {
        if (!walker.readKeyAndValue(&key, &value))
            return false;
        setFileDetailsValue(*details, key, value);
    }
    return true;
}

bool readFileSectionsForm(Walker& walker, QList<AbstractDownloadFileSection>* sections)
{
    quint32 count = 0;
    if (!walker.readCount(&count))
        return false;
    QList<AbstractDownloadFileSection> read;
    read.reserve(count);
    QStringView key;
    QVariant value;
    for (quint32 i = 0; i < count; ++i) {
        quint32 type = 0;
        quint32 entries = 0;
        if (!walker.readTypeHeader(&type) || type != Walker::HashType || !walker.readCount(&entries))
            return false;
        AbstractDownloadFileSection section;
        for (quint32 j = 0; j < entries; ++j) {
            if (!walker.readKeyAndValue(&key, &value))
                return false;
            setFileSectionValue(section, key, value);
        }
        read.append(section);
    }
    *sections = std::move(read);
    return true;
}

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
        const bool details = key == u"details";
        const bool sections = key == u"sections";
        if (!walker.readTypeHeader(&type))
            return false;
        if (details) {
            if (type != Walker::HashType || !readFileDetailsForm(walker, &file->details))
                return false;
        } else if (sections) {
            if (type != Walker::ListType || !readFileSectionsForm(walker, &file->sections))
                return false;
        } else {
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
    static const AbstractDownloadFileInfo s_emptyForm = fileInfoOfEmptyForm();
    QList<AbstractDownloadFileInfo> read;
    read.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        AbstractDownloadFileInfo file = s_emptyForm;
        if (!readFileForm(walker, &file))
            return false;
        read.append(std::move(file));
    }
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
    AbstractDownloadDescription read = descriptionFromVariantHash({});
    QStringView key;
    QVariant value;
    for (quint32 i = 0; i < entries; ++i) {
        if (!walker.readKeyAndValue(&key, &value))
            return false;
        setDescriptionValue(read, key, value);
    }
    *desc = std::move(read);
    return true;
}
