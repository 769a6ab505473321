#include "errorcodenamesmap.h"

#include <iterator>

ErrorCodeNamesMap::ErrorCodeNamesMap(std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries)
        m_ids.insert(QByteArray(e.name), e.id);
    // insert() keeps the last duplicate: put the first ones back.
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it)
        m_ids.insert(QByteArray(it->name), it->id);
}

namespace {
// Both are complete before main() runs and only read afterwards.
const ErrorCodeNamesMap errorCategoriesNamesMap{
    {1, "unknown_category"},
    {2, "GenericError"},
    {3, "HttpError"},
    {4, "QtFileError"},
    {5, "UrlChecker"},
    {6, "QtJSEngineError"},
    {7, "QtNetworkError"},
    {8, "AbstractDownloadError"},
    {9, "AbstractDownloadsCreateHelperError"},
    {10, "QtLtSessionError"},
    {11, "libtorrent::libtorrent"},
    {12, "libtorrent::system"},
    {13, "lt::asio.misc"},
    {14, "lt::libtorrent"},
    {15, "lt::system"},
};

// File names as source tags give them. Ids are sent in statistics: a new file
// takes the next id at the end, and no id is ever given to another file.
const ErrorCodeNamesMap errorSourceFilesNamesMap{
    {1, "unknown_source"},
    {2, "urlchecker.cpp"},
    {3, "filedataasyncwriter.cpp"},
    {4, "utils.cpp"},
    {5, "abstractdownloadfileops.cpp"},
    {6, "abstractdownloadfilesopscompanion.cpp"},
    {7, "qtdownloadfilesystemlinux.cpp"},
    {8, "wwwdownload.cpp"},
    {9, "wwwdownloader.cpp"},
    {10, "btdownload.cpp"},
    {11, "qtlttorrent.cpp"},
    {12, "qtlttorrentfileparser.cpp"},
    {13, "downloadstorrentexportedutils.cpp"},
    {14, "abstractmediadownload.cpp"},
    {15, "abstractdownloadresourceversionsquerysizes.cpp"},
    {16, "independentsegmentsdownloader.cpp"},
    {17, "complexnetworkcookiesprovider.cpp"},
    {18, "qtasyncfile.cpp"},
    {19, "qtfilecopier.cpp"},
    {20, "qtfilecryptographichash.cpp"},
    {21, "qtfilemoverbyrename.cpp"},
    {22, "qtfilepathcopier.cpp"},
    {23, "qtmovefilestaskmanager.cpp"},
    {24, "qtmovefilestasksmanager.cpp"},
    {25, "qtabstractsocketbasicipc.cpp"},
    {26, "qtabstractsocketlxipc.cpp"},
    {27, "qtlxipchandshakepart.cpp"},
    {28, "qtabstractsocketimpl.cpp"},
    {29, "qtlocalserver.cpp"},
    {30, "qtlocalsocket.cpp"},
    {31, "qtsslserver.cpp"},
    {32, "qtffmpegavmerger.cpp"},
    {33, "qtprocesslaunchmanager.cpp"},
    {34, "qtpythonmanager.cpp"},
    {35, "qtnetworkinformation.cpp"},
    {36, "qttcpnetworkreachabilitytester.cpp"},
    {37, "qttwowayignoresslcertificateerrorsrequestor.cpp"},
    {38, "qtsystemwidestate.cpp"},
    {39, "downloadserrorsreportsashttppostjsonmanager.cpp"},
};
}

const ErrorCodeNamesMap& ErrorCodeNamesMap::categories()
{
    return errorCategoriesNamesMap;
}

const ErrorCodeNamesMap& ErrorCodeNamesMap::sourceFiles()
{
    return errorSourceFilesNamesMap;
}
