/*
 * Looks up browser kinds in one fixed table of program names. browserExeName() takes the first
 * name of a list, so the order within each list matters.
 */
#include "knownwebbrowsers.h"

#include <QHash>

namespace KnownWebBrowsers {

namespace {

// Built once, on first use; C++ makes the first use thread-safe.
const QHash<int, QStringList>& browserPrograms()
{
    static const QHash<int, QStringList> programs = {
        {Firefox, {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
        {Chrome, {QStringLiteral("google-chrome"), QStringLiteral("chromium")}},
        {Opera, {QStringLiteral("opera")}},
        {Edge, {QStringLiteral("microsoft-edge")}},
        {Vivaldi, {QStringLiteral("vivaldi")}},
        {Brave, {QStringLiteral("brave-browser")}},
    };
    return programs;
}

} // namespace

QString browserExeName(int browser)
{
    const QStringList names = browserExeNames(browser);
    return names.isEmpty() ? QString() : names.first();
}

QStringList browserExeNames(int browser)
{
    // A kind without an entry gives an empty list, and so an empty name above; 2 gives
    // google-chrome, then chromium.
    return browserPrograms().value(browser);
}

} // namespace KnownWebBrowsers
