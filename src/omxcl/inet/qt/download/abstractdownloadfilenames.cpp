/*
 * Splits, checks and changes path texts, and picks names that are free on disk. Apart from
 * uniqueFileName(), which asks QFile::exists(), the methods work on the text alone.
 * lastSeparator() finds where the file name begins, and folderPart(), fileNamePart() and the
 * methods built on them rely on it.
 */
#include "abstractdownloadfilenames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include "qt/misc/sanitizefilename.h"

namespace {

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

QString AbstractDownloadFileNames::withTrailingSlash(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    // An empty path gives "/", so a caller whose folder may be empty has to test that first, as
    // limitFileNameLength() does.
    return path + QLatin1Char('/');
}

QString AbstractDownloadFileNames::folderPart(const QString& path)
{
    return folderPartBefore(path, lastSeparator(path));
}

QString AbstractDownloadFileNames::folderPartBefore(const QString& path, qsizetype p)
{
    if (p < 0)
        return {};
    if (p == 0)
        return path.left(1);
    // Cutting "C:\a" before its separator would leave "C:", which on Windows means the current
    // folder of that drive rather than its root.
    if (p == 2 && path.at(1) == QLatin1Char(':'))
        return path.left(3);
    return path.left(p);
}

QString AbstractDownloadFileNames::fileNamePart(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString AbstractDownloadFileNames::fileExtension(const QString& path)
{
    static const QRegularExpression tarRx(QStringLiteral("^.+\\.(tar\\.[^\\.]+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString name = fileNamePart(path);
    // A double extension needs two dots, so the expression is not run for simpler names; "tar.gz"
    // on its own gives "gz".
    if (name.count(QLatin1Char('.')) > 1) {
        const auto m = tarRx.match(path);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QFileInfo(name).suffix();
}

QString AbstractDownloadFileNames::limitFileNameLength(const QString& path)
{
    // The limit is in UTF-8 bytes: Linux counts bytes, and a title in another
    // script would otherwise give a name the file system refuses.
    QString name = fileNamePart(path);
    const qsizetype size = utf8FileNameSize(name);
    if (size <= MaxFileNameLength)
        return path;
    // A 260-byte name has an excess of 12: with 20 bytes before the first dot, 12 of them go and
    // everything from the dot on stays.
    const qsizetype excess = size - MaxFileNameLength;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        chopToUtf8Size(name, MaxFileNameLength);
    } else if (utf8FileNameSize(QStringView(name).left(dot)) < excess) {
        // the part before the dot is too short: cut from the start instead
        qsizetype cut = 0;
        for (qsizetype removed = 0; cut < name.size() && removed < excess;) {
            // A surrogate pair goes as one unit, or half a character would remain. More than the
            // excess may go: at 3 bytes each, an excess of 4 takes two characters, 6 bytes.
            const qsizetype n = name.at(cut).isHighSurrogate() && cut + 1 < name.size() ? 2 : 1;
            removed += utf8FileNameSize(QStringView(name).mid(cut, n));
            cut += n;
        }
        name.remove(0, cut);
    } else {
        removeUtf8BytesBefore(name, dot, excess);
    }
    const QString folder = folderPart(path);
    if (folder.isEmpty())
        return name;
    return withTrailingSlash(folder) + name;
}

QString AbstractDownloadFileNames::unwantedFilePath(const QString& path, bool unwanted)
{
    static const QRegularExpression rx(QStringLiteral("(^|[/\\\\])(\\.unwanted[/\\\\])"));
    const auto m = rx.match(path);
    // The path is already in the wanted state, so repeated calls do not stack the folder.
    if (m.hasMatch() == unwanted)
        return path;
    if (unwanted) {
        // "a/b/c" becomes "a/.unwanted/b/c", and "c" becomes ".unwanted/c".
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        QString result = path;
        result.insert(slash < 0 ? 0 : slash + 1, QStringLiteral(".unwanted/"));
        return result;
    }
    QString result = path;
    // Only the second group goes; the separator before it stays, so "a/.unwanted/b" becomes "a/b".
    result.remove(m.capturedStart(2), m.capturedLength(2));
    return result;
}

bool AbstractDownloadFileNames::isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    // Walked in place, with no list of parts: a stream's every segment asks this twice.
    qsizetype partStart = 0;
    // Runs one past the last character so that the final part is tested too: "a/.." is refused at
    // i = 4. Only a part of exactly two dots counts, so "a..b" passes.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != QLatin1Char('/') && path.at(i) != QLatin1Char('\\'))
            continue;
        if (i - partStart == 2 && path.at(partStart) == QLatin1Char('.') && path.at(partStart + 1) == QLatin1Char('.'))
            return false;
        partStart = i + 1;
    }
    return true;
}

std::pair<QString, int> AbstractDownloadFileNames::uniqueFileName(const QString& path, const QString& suffix,
                                                                  int startNumber, bool compact)
{
    const QString base = !suffix.isEmpty() && path.endsWith(suffix) ? path.left(path.size() - suffix.size()) : path;
    // With suffix ".part", a numbered candidate "a (1).mkv" is free only when "a (1).mkv.part"
    // does not exist either.
    auto taken = [&](const QString& candidate) {
        return QFile::exists(candidate) || (!suffix.isEmpty() && QFile::exists(candidate + suffix));
    };
    // Without a suffix base is path: asked once.
    if (startNumber == 0 && !QFile::exists(path) && (base.size() == path.size() || !QFile::exists(base)))
        return {path, 0};

    QString ext = fileExtension(base);
    QString stem = base;
    if (!ext.isEmpty()) {
        ext.prepend(QLatin1Char('.'));
        stem.chop(ext.size());
    }
    const QString pattern = compact ? QStringLiteral("%1(%2)%3") : QStringLiteral("%1 (%2)%3");
    // The three texts go in with one arg() call, so a "%2" inside a file name is not replaced.
    auto candidate = [&](const QString& s, int n) { return pattern.arg(s, QString::number(n), ext); };

    // "name (3)" continues as "name (4)" unless a lower number is still free.
    const qsizetype open = stem.lastIndexOf(QLatin1Char('('));
    if (open >= 1 && stem.at(open - 1) == QLatin1Char(' ') && stem.endsWith(QLatin1Char(')'))
        && stem.indexOf(QLatin1Char(')'), open) == stem.size() - 1) {
        bool ok = false;
        const int n = stem.mid(open + 1, stem.size() - open - 2).toInt(&ok);
        // If 1 to n-1 are all taken, counting goes on from the bare stem, and "a (3)" leads to "a
        // (4)" when 3 is taken too. If a lower one is free, the stem stays "a (3)" and the first
        // candidate is "a (3) (1)".
        if (ok && n >= 0) {
            const QString before = stem.left(open - 1);
            bool lowerFree = false;
            for (int i = 1; i < n && !lowerFree; ++i)
                lowerFree = !taken(candidate(before, i));
            if (!lowerFree && !before.isEmpty())
                stem = before;
        }
    }

    // A startNumber other than 0 skips the test of the plain path and counts from there. The
    // answer holds only for the moment of the test, so whoever creates the file must still refuse
    // an existing one.
    for (int n = startNumber == 0 ? 1 : startNumber;; ++n) {
        const QString c = candidate(stem, n);
        if (!taken(c))
            return {c + suffix, n};
    }
}
