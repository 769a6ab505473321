/*
 * Picks free file names, creates and replaces files, and checks or compares paths.
 * createUniqueFile takes a name from numberedFileName, which splits it with the help of
 * fileNameExtension, and then makes the file through createFileIfMissing. Some path functions work
 * on the text alone, while others also ask the disk, and their answers hold only for the moment of
 * the call. isSamePath turns to canonicalFolderPath when the texts differ.
 */
#include "fs/qt/utils.h"

#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>

// suffix() is the text after the last dot and completeSuffix() the text after the first, so equal
// values mean there is nothing to choose. With more dots only a tar pair is kept whole: "a.tar.gz"
// gives "tar.gz", while "report.v2.pdf" gives "pdf".
QString fileNameExtension(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix == info.completeSuffix())
        return suffix;
    static const QRegularExpression tarRx(QStringLiteral("^.+\\.(tar\\.[^\\.]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = tarRx.match(path);
    if (m.hasMatch() && !m.captured(1).isEmpty())
        return m.captured(1);
    return suffix;
}

static QString formatNumbered(const QString& base, int n, const QString& dottedExt, bool noSpace)
{
    return QString(noSpace ? QStringLiteral("%1(%2)%3") : QStringLiteral("%1 (%2)%3"))
        .arg(base).arg(n).arg(dottedExt);
}

QString numberedFileName(const QString& desiredPath, bool noSpace)
{
    return numberedFileName(desiredPath, noSpace, {});
}

QString numberedFileName(const QString& desiredPath, bool noSpace, const std::function<bool(const QString&)>& isTaken)
{
    const auto exists = [&isTaken](const QString& path) { return QFileInfo::exists(path) || (isTaken && isTaken(path)); };
    if (!exists(desiredPath))
        return desiredPath;
    const QString ext = fileNameExtension(desiredPath);
    const QString dottedExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString base = desiredPath.left(desiredPath.size() - dottedExt.size());

    // "name (3)" continues its series only when 1..2 are all taken.
    const qsizetype o = base.lastIndexOf(QLatin1Char('('));
    // Only the spaced form counts as a series, and the ")" must end the base: "a (3).txt" has the
    // base "a (3)" and the stem "a".
    if (o > 0 && base.at(o - 1) == QLatin1Char(' ')) {
        const qsizetype c = base.indexOf(QLatin1Char(')'), o);
        if (c == base.size() - 1) {
            bool ok = false;
            const int n = base.mid(o + 1, c - o - 1).toInt(&ok);
            if (ok && n >= 0) {
                const QString stem = base.left(o - 1);
                // For "a (3).txt" this probes "a (1).txt" and "a (2).txt". If either is free, the
                // base stays "a (3)" and the first candidate is "a (3) (1).txt". If both are
                // taken, counting restarts from "a", and "a (4).txt" is the first that can be
                // free.
                bool someFree = false;
                for (int i = 1; i < n && !someFree; ++i)
                    someFree = !exists(formatNumbered(stem, i, dottedExt, noSpace));
                if (!someFree && !stem.isEmpty())
                    base = stem;
            }
        }
    }
    // The loop has no upper bound, so isTaken must leave some number free.
    for (int n = 1;; ++n) {
        const QString candidate = formatNumbered(base, n, dottedExt, noSpace);
        if (!exists(candidate))
            return candidate;
    }
}

AbstractError createFileIfMissing(const QString& path)
{
    QFile file(path);
    // Append keeps WriteOnly from truncating a file that is already there.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return qtFileError(file, OMX_SOURCE);
    file.close();
    return {};
}

AbstractError writeWholeAndCommit(QSaveFile& file, const QByteArray& bytes)
{
    // A write under the device's buffer size only fails in the flush, and
    // commit() renames the short file over the old one all the same.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before cancelWriting(), which sets an error of its own.
        AbstractError error = qtFileError(file, OMX_SOURCE);
        // A short write (a full disk, a file size limit) need not set an error.
        if (!error.isError())
            error.code = QFileDevice::WriteError;
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return qtFileError(file, OMX_SOURCE);
    return {};
}

std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath)
{
    return createUniqueFile(desiredPath, {});
}

std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath,
                                                   const std::function<bool(const QString&)>& isTaken)
{
    return createUniqueFile(desiredPath, false, isTaken);
}

std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath, bool noSpace,
                                                   const std::function<bool(const QString&)>& isTaken)
{
    QString path = numberedFileName(desiredPath, noSpace, isTaken);
    AbstractError error = createFileIfMissing(path);
    if (!error.isError())
        return {path, error};
    // One more try with a name looked up afresh, as the folder may have changed since the first
    // look; a second failure is the one reported.
    path = numberedFileName(desiredPath, noSpace, isTaken);
    error = createFileIfMissing(path);
    if (!error.isError())
        return {path, error};
    return {QString(), error};
}

QString nativePathWithLongPathPrefix(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray readSystemFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString parentFolderPath(const QString& path)
{
    const qsizetype pos = path.lastIndexOf(QLatin1Char('/'));
    if (pos < 0)
        return {};
    // Without this case "/a" would give an empty string instead of the root.
    if (pos == 0)
        return QStringLiteral("/");
    return path.left(pos);
}

QString fileNamePart(const QString& path)
{
    const qsizetype pos = path.lastIndexOf(QLatin1Char('/'));
    return pos < 0 ? path : path.mid(pos + 1);
}

QString joinedPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isLocalAbsoluteFilePathValid(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.mid(1).split(QLatin1Char('/'));
    QString prefix;
    // Turns false at the first part that is not an existing folder and stays so. Only the parts
    // from there on face the name checks, so a folder already on disk is accepted whatever its
    // name.
    bool inExistingFolder = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // "/" alone and one trailing "/" name the folder before them.
        if (part.isEmpty() && i == parts.size() - 1)
            break;
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        prefix += QLatin1Char('/') + part;
        inExistingFolder = inExistingFolder && QFileInfo(prefix).isDir();
        if (inExistingFolder)
            continue;
        constexpr qsizetype kMaxNameBytes = 255;
        // A name that sanitizeFileName would alter is refused, not corrected.
        if (sanitizeFileName(part, false) != part || utf8FileNameSize(part) > kMaxNameBytes)
            return false;
    }
    return true;
}

QString canonicalFolderPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo info(path);
    QString result;
    if (info.isDir())
        result = QDir(path).canonicalPath();
    else if (info.exists())
        result = info.canonicalPath();
    // canonicalPath() is empty when a path does not resolve. The cleaned text then stands in, with
    // symbolic links left as they are.
    return result.isEmpty() ? QDir::cleanPath(path) : result;
}

bool isSamePath(const QString& path1, const QString& path2)
{
    if (path1.isEmpty() || path2.isEmpty())
        return path1.isEmpty() && path2.isEmpty();
    // "/a" and "/a/" are given the same ending, so the text test can settle them without asking
    // the disk.
    QString a = path1, b = path2;
    if (a.endsWith(QLatin1Char('/')) != b.endsWith(QLatin1Char('/'))) {
        if (!a.endsWith(QLatin1Char('/'))) a += QLatin1Char('/');
        else b += QLatin1Char('/');
    }
    if (a == b)
        return true;
    return canonicalFolderPath(path1) == canonicalFolderPath(path2);
}

// Compares text only: links and ".." parts are not resolved, so both paths need to be in the same
// cleaned form beforehand.
bool isPathInside(const QString& child, const QString& parent)
{
    if (parent.isEmpty())
        return false;
    if (child == parent)
        return true;
    // Past this test child is longer than parent, since it starts with it and differs from it;
    // that keeps the at() below in range.
    if (!child.startsWith(parent))
        return false;
    // "/data2" is not inside "/data": the match must end at a separator.
    return parent.endsWith(QLatin1Char('/')) || child.at(parent.size()) == QLatin1Char('/');
}

bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    // A trailing "/" is refused as well, because "a/" splits into "a" and an empty part.
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    }
    return true;
}

QString nearestExistingPath(const QString& path)
{
    // A relative path is first made absolute against the current directory, so going up folder by
    // folder ends at the root at the latest.
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath())
        existing = QFileInfo(existing).path();
    return existing;
}
