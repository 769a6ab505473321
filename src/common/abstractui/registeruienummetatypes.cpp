/*
 * Registers the enumerations used by UI objects with Qt's meta-type system, one call per type,
 * each under its namespace-qualified name. It has to run before anything looks these types up by
 * name.
 */
#include "registeruienummetatypes.h"

#include "app/qt/qtmetatypeonce.h"
#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/abstractdownloadsui.h"
#include "notifications/appnotificationevent.h"

void registerUiEnumMetaTypes()
{
    namespace Ui = AbstractDownloadsUi;
    // The alias shortens only the template argument. The string keeps the full namespace because a
    // lookup by name compares the text, and "Ui::DownloadState" would count as a different name. A
    // new enumeration needs both parts to refer to the same type.
    qtRegisterMetaTypeOnce<Ui::DownloadState>("AbstractDownloadsUi::DownloadState");
    qtRegisterMetaTypeOnce<Ui::DownloadPriority>("AbstractDownloadsUi::DownloadPriority");
    qtRegisterMetaTypeOnce<Ui::DownloadResumeSupport>("AbstractDownloadsUi::DownloadResumeSupport");
    qtRegisterMetaTypeOnce<Ui::SortBy>("AbstractDownloadsUi::SortBy");
    qtRegisterMetaTypeOnce<Ui::DownloadAbortReason>("AbstractDownloadsUi::DownloadAbortReason");
    qtRegisterMetaTypeOnce<Ui::FileType>("AbstractDownloadsUi::FileType");
    qtRegisterMetaTypeOnce<Ui::CryptographicHashAlgorithm>("AbstractDownloadsUi::CryptographicHashAlgorithm");
    qtRegisterMetaTypeOnce<Ui::DownloadFlags>("AbstractDownloadsUi::DownloadFlags");
    qtRegisterMetaTypeOnce<Ui::DownloadType>("AbstractDownloadsUi::DownloadType");
    qtRegisterMetaTypeOnce<Ui::DownloadExportField>("AbstractDownloadsUi::DownloadExportField");
    qtRegisterMetaTypeOnce<Ui::DownloadExistingFileReaction>("AbstractDownloadsUi::DownloadExistingFileReaction");
    qtRegisterMetaTypeOnce<Ui::DownloadFileExistsAction>("AbstractDownloadsUi::DownloadFileExistsAction");
    // The argument type of AppNotificationEventsGenerator::gotEvent; it is declared outside
    // AbstractDownloadsUi, so the alias does not apply.
    qtRegisterMetaTypeOnce<AppNotificationEvent::Event>("AppNotificationEvent::Event");
    // A separate type from Ui::SortBy above, so each needs its own registration.
    qtRegisterMetaTypeOnce<Ui::DownloadsSortBy>("AbstractDownloadsUi::DownloadsSortBy");
    qtRegisterMetaTypeOnce<Ui::DownloadsAutoStartPreventerCulprit>(
        "AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit");
    qtRegisterMetaTypeOnce<Ui::DownloadsWithMissingFilesFilter>("AbstractDownloadsUi::DownloadsWithMissingFilesFilter");
    qtRegisterMetaTypeOnce<AbstractDownloadOption::Option>("AbstractDownloadOption::Option");
    qtRegisterMetaTypeOnce<Ui::UiExistingFileReaction>("AbstractDownloadsUi::UiExistingFileReaction");
    qtRegisterMetaTypeOnce<Ui::SelectedForDownload>("AbstractDownloadsUi::SelectedForDownload");
    qtRegisterMetaTypeOnce<Ui::UiBtEncryptionPolicy>("AbstractDownloadsUi::UiBtEncryptionPolicy");
}
