#include "vlt5previewscache.h"

#include <QBuffer>
#include <QImageReader>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads like "%d_%d_%d" from the start of the name; a number that does not
// fit an int fails the name instead of overflowing.
bool readPreviewNameNumbers(const QByteArray& name, int numbers[3])
{
    const char* at = name.constData();
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *at++ != '_')
            return false;
        while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
            ++at;
        bool negative = false;
        if (*at == '+' || *at == '-')
            negative = *at++ == '-';
        if (*at < '0' || *at > '9')
            return false;
        qint64 value = 0;
        while (*at >= '0' && *at <= '9') {
            value = value * 10 + (*at++ - '0');
            if (value > qint64(INT_MAX) + 1)
                return false;
        }
        value = negative ? -value : value;
        if (value > INT_MAX)
            return false;
        numbers[i] = int(value);
    }
    return true;
}

} // namespace

Vlt5PreviewsCache::Vlt5PreviewsCache(const QDir& previewsFolder, QObject* parent)
    : QObject(parent), m_previewsFolder(previewsFolder)
{
}

QByteArray Vlt5PreviewsCache::readRegularFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // A device is never opened: some act on open. The check after opening
    // covers a file swapped meanwhile.
    struct stat before;
    if (::stat(encoded.constData(), &before) != 0 || !S_ISREG(before.st_mode))
        return QByteArray();
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= MaxFileSize) {
        // The file may grow meanwhile: never read past the limit.
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

void Vlt5PreviewsCache::loadAll()
{
    const QStringList names = QDir(m_previewsFolder.absolutePath()).entryList({QStringLiteral("*.png")});
    for (const QString& name : names) {
        int numbers[3] = {0, 0, 0};
        if (!readPreviewNameNumbers(name.toLatin1(), numbers))
            continue;
        const int id = numbers[0];
        const int sizeClass = numbers[1];
        QHash<qint32, PreviewEntry>& map = sizeClass == 32 ? m_smallPreviews : m_largePreviews;
        if (map.contains(id))
            continue;
        const QByteArray data = readRegularFile(m_previewsFolder.absoluteFilePath(name));
        if (data.isEmpty())
            continue;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        // The format is given, never guessed; Qt's allocation limit stays in force.
        QImageReader reader(&buffer, "PNG");
        reader.setDecideFormatFromContent(false);
        const QImage image = reader.read();
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            continue;
        map.insert(id, PreviewEntry{data, image.size()});
    }
}
