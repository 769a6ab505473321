/*
 * Builds two-way lookups between names and small ids from fixed lists, and defines two of them,
 * one for error categories and one for source files. Each entry goes into both maps of its table,
 * and the static accessors hand out references to the finished tables. errorLocationCode packs the
 * ids into fields of fixed width, which limits how far the numbering can grow.
 */
#include "errorcodenamesmap.h"

#include <iterator>

// Walks the list forwards and then backwards, so that the first entry of a repeated name or id is
// the last one written. With {1, "a"} and {2, "a"}, the forward walk leaves "a" at 2 and the
// backward walk ends by writing 1; ids 1 and 2 both still give "a".
ErrorCodeNamesMap::ErrorCodeNamesMap(std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries) {
        // QByteArray copies the characters, so the maps do not depend on the entry list once the
        // constructor ends.
        m_ids.insert(QByteArray(e.name), e.id);
        // A repeated id keeps one name here but both names in m_ids: {3, "x"} and {3, "y"} end
        // with name(3) as "x", while either name gives 3.
        m_names.insert(e.id, QByteArray(e.name));
    }
    // insert() keeps the last duplicate: put the first ones back.
    for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) {
        // This walk overwrites values and adds no keys, so size() is the number of distinct names,
        // not of entries.
        m_ids.insert(QByteArray(it->name), it->id);
        m_names.insert(it->id, QByteArray(it->name));
    }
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

// Source-file names without their extension. The ids are fixed: the
// statistics server reads them, so a row never moves or changes its name.
const ErrorCodeNamesMap errorSourceFilesNamesMap{
    {1, "unknown_source"},
    {2, "localuimovedownloadsfilesmanager"},
    {3, "appdownloadsexportimport"},
    {4, "appsettingsexportimport"},
    {5, "urlchecker"},
    {6, "appwebbrowsersintegration"},
    {7, "appserverlauncher"},
    {8, "remoteuinewdownloadsrequestspreprocessor"},
    {9, "appremotebackendservermodule"},
    {10, "lxipcdownloadserrorsreportsmanagerserver"},
    {11, "appremotefrontendservermodule"},
    {12, "dataimportmanagerfromvlt5tovlt6"},
    {13, "appqmlmodule"},
    {14, "remotebannerinstaller"},
    {15, "appportableversioncreator"},
    {16, "appsingleinstancemanagermodule"},
    {17, "installerlauncher"},
    {18, "pythondependencymanager"},
    {19, "appjsplugininstaller"},
    {20, "appjspluginsmanager"},
    {21, "apppluginupdateinfo"},
    {22, "apppluginupdatemanager"},
    {23, "apprcclientmanager"},
    {24, "appremotecontrolcoremodule"},
    {25, "apprcmslxipcidentitygen"},
    {26, "apprcmslxipcserversgeneral"},
    {27, "apprcservermanager"},
    {28, "downloaddataistreambyurlprovider"},
    {29, "filedataasyncwriter"},
    {30, "defs"},
    {31, "utils"},
    {32, "abstractdownloadbuildandadd"},
    {33, "abstractdownloadfilecryptographichash"},
    {34, "abstractdownloadfileops"},
    {35, "abstractdownloadfilesffmpegconverter"},
    {36, "abstractdownloadfilesopscompanion"},
    {37, "abstractdownloadscreatehelper"},
    {38, "abstractdownloadsfulllockerhelper"},
    {39, "abstractdownloadsmodules"},
    {40, "abstractdownloadsrenamefilesmanager"},
    {41, "abstractfinaldownloadbuilder"},
    {42, "btdownload"},
    {43, "btdownloadfileops"},
    {44, "qtltsession"},
    {45, "qtlttorrent"},
    {46, "qtlttorrentfileparser"},
    {47, "qtltutils"},
    {48, "downloadserrorsreportsashttppostjsonmanager"},
    {49, "extendedm3u"},
    {50, "m3umediaplaylistreloader"},
    {51, "m3ustreamdownload"},
    {52, "msbatchdownload"},
    {53, "msdownload"},
    {54, "msmediaresourceversionsquerysizes"},
    {55, "format2_tools"},
    {56, "qtmsabstractparser"},
    {57, "qtmsbatchvideoparser"},
    {58, "qtmsjsengine"},
    {59, "qtmsjsparsercodeprovider"},
    {60, "qtmsvideoparser"},
    {61, "downloadssimplefactory"},
    {62, "wwwdownload"},
    {63, "wwwdownloader"},
    {64, "wwwdownloadsection"},
    {65, "easywwwmemdownloader"},
    {66, "independentsegmentsdownloader"},
    {67, "sqleasytablemanager"},
    {68, "qtasyncfile"},
    {69, "qtfilecopier"},
    {70, "qtfilecryptographichash"},
    {71, "qtfilemoverbyrename"},
    {72, "qtfilepathcopier"},
    {73, "qtmovefilestaskmanager"},
    {74, "qtmovefilestasksmanager"},
    {75, "qtabstractsocketbasicipc"},
    {76, "qtabstractsocketlxipc"},
    {77, "qtlxipchandshakepart"},
    {78, "qtjsabstractdownload"},
    {79, "qtffmpegavmerger"},
    {80, "qtpythonmanager"},
    {81, "abstractitempreviewfromwwwgenerator"},
    {82, "abstractitempreviewsfromwwwgenerator"},
    {83, "abstractitempreviewsofvideofilegenerator"},
    {84, "qtffmpegvideofilethumbnailextractor"},
    {85, "qtffmpegvideofilethumbnailextractor2"},
    {86, "qtprocesslaunchmanager"},
    {87, "qtabstractsocketimpl"},
    {88, "qtlocalserver"},
    {89, "qtlocalsocket"},
    {90, "qtsslserver"},
    {91, "qttcpserver"},
    {92, "qtapptelemetrymodule"},
};
}

// errorLocationCode has 8 bits for these ids: it takes an id above 256 as 1, and 256 itself wraps
// to 0.
const ErrorCodeNamesMap& ErrorCodeNamesMap::categories()
{
    // Built during static initialisation, so a static initialiser in another source file cannot
    // count on the table being filled.
    return errorCategoriesNamesMap;
}

// sourceFileIdAndLine strips the directory and the extension before it asks, but not the letter
// case, so a name in another case is not found. These ids have 11 bits in the packed code, up to
// 2047.
const ErrorCodeNamesMap& ErrorCodeNamesMap::sourceFiles()
{
    return errorSourceFilesNamesMap;
}
