#include "qtdownloadoriginmark.h"

#include <QFile>
#include <cerrno>
#include <sys/xattr.h>

namespace {
// The freedesktop names of the address and the referring page.
constexpr const char* OriginUrlAttribute = "user.xdg.origin.url";
constexpr const char* ReferrerUrlAttribute = "user.xdg.referrer.url";

// File systems without user attributes (tmpfs of old kernels, vfat, some
// network mounts) refuse them: that is no failure of the download.
bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EPERM;
}

enum class AttributeResult { Written, Unsupported, Failed };

AttributeResult setOrRemove(const QByteArray& path, const char* name, const QString& value)
{
    int rc;
    if (value.isEmpty()) {
        rc = ::removexattr(path.constData(), name);
        if (rc != 0 && errno == ENODATA)
            return AttributeResult::Written;
    } else {
        const QByteArray bytes = value.toUtf8();
        rc = ::setxattr(path.constData(), name, bytes.constData(), size_t(bytes.size()), 0);
    }
    if (rc == 0)
        return AttributeResult::Written;
    return isUnsupported(errno) ? AttributeResult::Unsupported : AttributeResult::Failed;
}

class LinuxDownloadOriginMark : public QtDownloadOriginMark
{
public:
    // Only the inode's change time moves: the file's own dates stay as they were.
    bool mark(const QString& path, const QString& originUrl, const QString& referrerUrl) override
    {
        const QByteArray native = QFile::encodeName(path);
        const AttributeResult origin = setOrRemove(native, OriginUrlAttribute, originUrl);
        if (origin == AttributeResult::Unsupported)
            return true;
        const AttributeResult referrer = setOrRemove(native, ReferrerUrlAttribute, referrerUrl);
        // The setter reports no failure: a file that keeps no mark is still a finished download.
        return origin != AttributeResult::Failed && referrer != AttributeResult::Failed;
    }
};
}

QSharedPointer<QtDownloadOriginMark> QtDownloadOriginMark::platformMark()
{
    return QSharedPointer<LinuxDownloadOriginMark>::create();
}
