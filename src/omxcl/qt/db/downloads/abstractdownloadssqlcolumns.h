/*
 * Describes one table through three parallel lists: an enum of column numbers, the column names
 * and their SQL types. An entry's position ties the lists together, so a column is added, moved or
 * removed at the same place in all three.
 */
#pragma once

#include <iterator>

// The columns of the table "downloads", in the order the table declares them;
// the row reader addresses them by these numbers.
namespace DownloadsSqlColumns {

// Numbering starts at 0 and has no gaps, so each value is an index into Names and Types, and
// Count, being last, equals the number of columns, 42. For example, Url is 12, Names[12] is "url"
// and Types[12] is "TEXT".
enum Column {
    Id, OriginatorsNamesChain, Uuid, GuidType, GuidType2,
    Guid, ModuleUid, CreatedBy, Flags, ParentDownloadId,
    ChildrenDownloadsIds, Desc, Url, Referrer, Cookies,
    PostData, CustomData, WebPageUrl, SourceFlags, DestinationType,
    DestinationPath, Title, CreationTime, FinishedTime, ResumeData,
    LastResult, LastResultTime, ResumeSupport, Files, AllFilesType,
    Priority, Tbu2c, SupportedOptions, UserAgent, Mirrors,
    PreferredFileTitle, PreferredFileExt, Subtitles, LaunchableFileIndex, ExistingFileReaction,
    DownloadOrder, WebBrowser,
    Count
};

inline constexpr const char* Names[] = {
    "id",          "originatorsNamesChain", "uuid",          "guidType",       "guidType2",
    "guid",        "moduleUid",             "createdBy",     "flags",          "parentDownloadId",
    "childrenDownloadsIds", "desc",         "url",           "referrer",       "cookies",
    "postData",    "customData",            "webPageUrl",    "sourceFlags",    "destinationType",
    "destinationPath", "title",             "creationTime",  "finishedTime",   "resumeData",
    "lastResult",  "lastResultTime",        "resumeSupport", "files",          "allFilesType",
    "priority",    "tbu2c",                 "supportedOptions", "userAgent",   "mirrors",
    "preferredFileTitle", "preferredFileExt", "subtitles",   "launchableFileIndex", "existingFileReaction",
    "downloadOrder", "webBrowser"};

inline constexpr const char* Types[] = {
    "INTEGER", "TEXT", "BLOB", "INTEGER", "INTEGER", "TEXT", "TEXT", "INTEGER", "INTEGER", "INTEGER",
    "TEXT",    "BLOB", "TEXT", "TEXT",    "BLOB",    "BLOB", "BLOB", "TEXT",    "INTEGER", "INTEGER",
    "TEXT",    "TEXT", "INTEGER", "INTEGER", "BLOB", "BLOB", "INTEGER", "INTEGER", "BLOB", "INTEGER",
    "INTEGER", "INTEGER", "INTEGER", "TEXT", "BLOB", "TEXT", "TEXT", "BLOB", "INTEGER", "INTEGER",
    "INTEGER", "INTEGER"};

// Catches an entry missing from or added to one list only. It compares lengths, not order: two
// swapped names would still compile and make the reader take one column for another.
static_assert(std::size(Names) == Count && std::size(Types) == Count);

} // namespace DownloadsSqlColumns
