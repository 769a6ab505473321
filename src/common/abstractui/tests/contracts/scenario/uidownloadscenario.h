#pragma once

#include <QString>

class AbstractUiDownloadBuildAndAdd;
class AbstractUiDownloadsManager;
class AbstractUiNewDownloadsRequests;
class QAbstractItemModel;

// One download through the user interface's interfaces from start to end,
// on a throttled file of a loopback server: made from a typed URL, built,
// added, shown by the list model, stopped mid-file, resumed with a Range
// request, finished equal to the served file, then removed with its file.
// Local and remote fixtures run the same steps with their own objects.
struct UiDownloadScenario
{
    AbstractUiNewDownloadsRequests* requests = nullptr;
    AbstractUiDownloadBuildAndAdd* creator = nullptr;
    // The downloads list model (the caller watches it with a model tester).
    QAbstractItemModel* model = nullptr;
    AbstractUiDownloadsManager* manager = nullptr;
};

// The first step that went wrong, or an empty text.
QString runUiDownloadScenario(const UiDownloadScenario& scenario);
