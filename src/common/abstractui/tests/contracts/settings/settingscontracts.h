#pragma once

#include "uicontractengine.h"

#include <QString>

class AbstractUiDownloadsAutoRetryManager;
class AbstractUiDownloadsModules;
class AbstractUiDownloadsPowerManagement;
class AbstractUiExportImport;
class AbstractUiRecentFolders;
class AbstractUiSoundNotificationsManager;

// The contracts of the settings-side interfaces, for every implementation.
// Each gives the first broken rule, or an empty text; the engine of a
// fixture only settles the work either side queued.

// Every call ends with one QML finished signal and then its twin, both with
// the file it was given; a settings file comes back, a file that is not one
// fails. `folder` is a folder the check may write into.
QString checkUiExportImportContract(UiContractFixture<AbstractUiExportImport> fixture, const QString& folder);

// A source set reads back, an equal one changes nothing, an event never set
// has none and plays nothing.
QString checkUiSoundNotificationsContract(UiContractFixture<AbstractUiSoundNotificationsManager> fixture);

// Null errors give false and change nothing; the fixed rule of the engine;
// an allowed kind is in the set after allowedErrorsChanged, and goes again.
QString checkUiDownloadsAutoRetryContract(UiContractFixture<AbstractUiDownloadsAutoRetryManager> fixture);

// Null for an unknown uid; for each loaded uid one object, the same every
// time, owned by the modules object, that can be asked.
QString checkUiDownloadsModulesContract(UiContractFixture<AbstractUiDownloadsModules> fixture);

// The front rule, the limit of 15, removal and lists set whole. Replaces the list.
QString checkUiRecentFoldersContract(UiContractFixture<AbstractUiRecentFolders> fixture);

// Setters signal only changes; a declined shutdown asks nothing more.
QString checkUiPowerManagementContract(UiContractFixture<AbstractUiDownloadsPowerManagement> fixture);
