/*
 * Ties a remote chooser to the connection: its sendRequest signal goes out as sendLx, and each
 * incoming message goes to its processResponse without a look at the reason.
 */
#include "lxipcremotedownloadsmergeoptionschooserclient.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/socket/qtthreadawaredeleter.h"
#include "remotedownloadsmergeoptionschooser.h"

// The chooser gets no QObject parent, because chooser() shares its ownership with others.
LxIpcRemoteDownloadsMergeOptionsChooserClient::LxIpcRemoteDownloadsMergeOptionsChooserClient(QObject* parent)
    : QtAbstractLxIpcPart(parent),
      m_chooser(QtThreadAwareDeleter::share(trackQObject(new RemoteDownloadsMergeOptionsChooser)))
{
    connect(m_chooser.data(), &RemoteDownloadsMergeOptionsChooser::sendRequest, this, &QtAbstractLxIpcPart::sendLx);
}

void LxIpcRemoteDownloadsMergeOptionsChooserClient::processLx(QVariantHash hash)
{
    m_chooser->processResponse(hash);
}
