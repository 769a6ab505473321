#pragma once

#include "app/qt/abstracterror.h"
#include "data/qt/checkedvariantstreamreader.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariantHash>

class QIODevice;

// Files that hold exactly one QVariantHash as QDataStream writes it at
// version 18: the downloads exchange file and the settings export. Such files
// come from other installations, so the reader trusts no count in them: each
// is checked against the bytes left before anything is read for it, only
// plain value types are taken, and the whole file must be used up.
class AppVariantHashFile
{
public:
    static constexpr QDataStream::Version StreamVersion = QDataStream::Qt_5_12;
    static constexpr int MaxNesting = CheckedVariantStreamReader::MaxNesting;

    AppVariantHashFile() = delete;

    static QByteArray serialize(const QVariantHash& hash, bool* ok = nullptr);
    // False for anything but one whole, readable hash; `hash` is then empty.
    static bool deserialize(const QByteArray& bytes, QVariantHash* hash);
    static bool deserialize(QIODevice& device, QVariantHash* hash);

    // Through QSaveFile: a failure leaves the earlier file as it was.
    static AbstractError write(const QString& path, const QVariantHash& hash);
    static AbstractError saveWhole(const QString& path, const QByteArray& bytes);
    // QtFileError when the file can't be read; GenericError 8 when it is not one such hash.
    static AbstractError read(const QString& path, QVariantHash* hash);
};
