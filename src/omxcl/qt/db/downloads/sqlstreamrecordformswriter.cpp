#include "qt/db/downloads/sqlstreamrecordformswriter.h"

#include "data/qt/qtdatastreambytes.h"

#include <QMetaType>

namespace {

// A hash's entries as QVariant's save writes them: the key, the type, the null
// flag (never set: each value is a typed one), the value.
class HashBytes : public QtDataStreamBytes
{
public:
    using QtDataStreamBytes::QtDataStreamBytes;

    void key(const QString& key, int type)
    {
        text(key);
        number(quint32(type));
        flag(false);
    }
    void intEntry(const QString& k, int value)
    {
        key(k, QMetaType::Int);
        number(quint32(value));
    }
    void uintEntry(const QString& k, uint value)
    {
        key(k, QMetaType::UInt);
        number(quint32(value));
    }
    void longEntry(const QString& k, qint64 value)
    {
        key(k, QMetaType::LongLong);
        number(quint64(value));
    }
    void textEntry(const QString& k, const QString& value)
    {
        key(k, QMetaType::QString);
        text(value);
    }
};

void appendDetails(HashBytes& out, const AbstractFileDetails& d)
{
    out.count(9);
    out.intEntry(QStringLiteral("type"), d.type);
    out.textEntry(QStringLiteral("contentType"), d.contentType);
    out.textEntry(QStringLiteral("format"), d.format);
    out.intEntry(QStringLiteral("width"), d.width);
    out.intEntry(QStringLiteral("height"), d.height);
    out.intEntry(QStringLiteral("bitrate"), d.bitrate);
    out.intEntry(QStringLiteral("fps"), d.fps);
    out.intEntry(QStringLiteral("duration"), d.duration);
    out.textEntry(QStringLiteral("language"), d.language);
}

void appendFile(HashBytes& out, const AbstractDownloadFileInfo& f)
{
    const bool modified = f.lastModified.isValid();
    out.count(modified ? 10 : 9);
    out.intEntry(QStringLiteral("originType"), f.originType);
    out.key(QStringLiteral("details"), QMetaType::QVariantHash);
    appendDetails(out, f.details);
    out.textEntry(QStringLiteral("path"), f.path);
    out.longEntry(QStringLiteral("size"), f.size);
    out.intEntry(QStringLiteral("priority"), f.priority);
    out.key(QStringLiteral("sections"), QMetaType::QVariantList);
    out.count(f.sections.size());
    for (const AbstractDownloadFileSection& s : f.sections) {
        out.number(quint32(QMetaType::QVariantHash));
        out.flag(false);
        out.count(3);
        out.longEntry(QStringLiteral("offset"), s.offset);
        out.longEntry(QStringLiteral("size"), s.size);
        out.longEntry(QStringLiteral("done"), s.done);
    }
    out.longEntry(QStringLiteral("writeOffset"), f.writeOffset);
    out.textEntry(QStringLiteral("tmpPath"), f.tmpPath);
    out.uintEntry(QStringLiteral("flags"), uint(f.flags));
    if (modified)
        out.longEntry(QStringLiteral("lastModified"), f.lastModified.toMSecsSinceEpoch());
}

} // namespace

QByteArray SqlStreamRecordFormsWriter::files(const QList<AbstractDownloadFileInfo>& files)
{
    QByteArray blob;
    // About what one small file takes: a row's list grows once, if at all.
    blob.reserve(600 * qMax<qsizetype>(files.size(), 1));
    HashBytes out(blob);
    out.count(files.size());
    for (const AbstractDownloadFileInfo& f : files)
        appendFile(out, f);
    return blob;
}

QByteArray SqlStreamRecordFormsWriter::description(const AbstractDownloadDescription& d)
{
    QByteArray blob;
    HashBytes out(blob);
    out.count(5);
    out.textEntry(QStringLiteral("title"), d.title);
    out.key(QStringLiteral("filesTypes"), QMetaType::QVariantList);
    out.count(d.filesTypes.size());
    for (int type : d.filesTypes) {
        out.number(quint32(QMetaType::LongLong));
        out.flag(false);
        out.number(quint64(qint64(type)));
    }
    // As the stream writes a URL: its encoded form, none for an invalid one.
    out.key(QStringLiteral("previewImageUrl"), QMetaType::QUrl);
    out.bytes(d.previewImageUrl.isValid() ? d.previewImageUrl.toEncoded() : QByteArray());
    out.textEntry(QStringLiteral("mediaDurationHr"), d.mediaDurationHr);
    out.textEntry(QStringLiteral("ageHr"), d.ageHr);
    return blob;
}
