/*
 * Finds the parent process's executable through its /proc link, cuts the path to its base name and
 * looks for a known browser word in it.
 */
#include "parentbrowserdetector.h"

#include <climits>
#include <unistd.h>

namespace {

struct BrowserNameKind
{
    const char* word;
    int kind;
};

// Order matters, as the first hit wins: "microsoftedge" must precede "edge", which it contains, or
// it would give 6 instead of 5.
const BrowserNameKind parentBrowserWords[] = {
    {"iexplore", 0}, {"firefox", 1},       {"chrome", 2}, {"safari", 3}, {"opera", 4},
    {"microsoftedge", 5}, {"msedge", 6}, {"vivaldi", 7}, {"brave", 8}, {"edge", 6},
    // Debian's Chromium runs as "chromium", which holds no word above.
    {"chromium", 2},
};

} // namespace

int ParentBrowserDetector::detect()
{
    return kindForProcessName(parentExecutableName());
}

QByteArray ParentBrowserDetector::parentExecutableName()
{
    const pid_t parent = ::getppid();
    if (parent <= 0)
        return QByteArray();
    const QByteArray link = "/proc/" + QByteArray::number(parent) + "/exe";
    char target[PATH_MAX];
    // readlink() adds no terminating zero, so the path below is built from the returned length.
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n <= 0)
        return QByteArray();
    const QByteArray path(target, n);
    // Without a slash lastIndexOf() gives -1, and mid(0) keeps the whole text.
    return path.mid(path.lastIndexOf('/') + 1);
}

int ParentBrowserDetector::kindForProcessName(const QByteArray& name)
{
    if (name.isEmpty())
        return -1;
    for (const BrowserNameKind& entry : parentBrowserWords) {
        if (name.contains(entry.word))
            return entry.kind;
    }
    return -1;
}
