#pragma once

#include "uicontractengine.h"

class AbstractUiDownloadFileCryptographicHash;
class AbstractUiDownloadsScheduler;
class AbstractUiFilesOps;
class AbstractUiMoveDownloadsFilesManager;
class AbstractUiRenameDownloadsFilesManager;
class AbstractUiStoragesManager;

// The contracts of the file and storage interfaces, for every implementation.
// Results come in pairs with the reporting rule, a success too (code 0 with
// both signals), in the object's thread, each answer carrying its id or path.
// The checks write the downloads' files into the folders the engine gives
// them. Each returns the first broken rule, or an empty text.

// "" and "rel/dir" fail with GenericError 7 at once; an id the engine does
// not hold moves nothing and reports nothing; a move into targetFolder, on
// the storage of the engine's folders, ends with code 0 and the files there,
// once; a download without files on disk moves its record, answered alike.
QString checkUiMoveDownloadsFilesManagerContract(UiContractFixture<AbstractUiMoveDownloadsFilesManager> fixture,
                                                 const QString& targetFolder);
// A file's SHA-256 and MD5 as lower-case hex; a file index outside the
// download fails, with its index.
QString checkUiDownloadFileCryptographicHashContract(UiContractFixture<AbstractUiDownloadFileCryptographicHash> fixture);
// A plain new name renames the file and the record follows; "../x", "a/b"
// and "" fail with GenericError 7 and the file stays.
QString checkUiRenameDownloadsFilesManagerContract(UiContractFixture<AbstractUiRenameDownloadsFilesManager> fixture);
// No removal runs at first; two path questions for one path get two answers,
// each with the path; a missing path is reported missing. folder exists.
QString checkUiFilesOpsContract(AbstractUiFilesOps& filesOps, const QString& folder);
// storageInfo(storagesCount()) is null; free space, write access and path
// validity are answered with their paths; a folder to be made under the
// writable folder has write access and the question leaves nothing behind.
QString checkUiStoragesManagerContract(AbstractUiStoragesManager& storages, const QString& writableFolder);
// No schedule reads 0 and false; a schedule reads back; a removed one is gone.
QString checkUiDownloadsSchedulerContract(UiContractFixture<AbstractUiDownloadsScheduler> fixture);
