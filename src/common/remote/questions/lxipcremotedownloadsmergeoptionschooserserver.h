/*
 * Declares a part that stands between the connection and a local chooser: processLx brings
 * questions in, and onChoosen carries the answers out.
 */
#pragma once

#include <QSharedPointer>

#include "inet/qt/download/abstractdownloadmergetaskoptions.h"
#include "qtabstractlxipcpart.h"

class AbstractDownloadsMergeOptionsChooser;

// The user-interface end of "downloadsMergeOptionsChooser": shows the
// engine's merge questions through the user interface's chooser.
class LxIpcRemoteDownloadsMergeOptionsChooserServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    // The chooser must not be null: the constructor connects to its signal, and processLx calls it
    // without a test.
    LxIpcRemoteDownloadsMergeOptionsChooserServer(QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser,
                                                  QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    // Bound to the chooser's choosen signal, so its parameters must stay compatible with that
    // signal.
    void onChoosen(qint64 newDownloadId, qint64 existingDownloadId, bool abort,
                   AbstractDownloadMergeTaskOptions choosenOptions);

private:
    QSharedPointer<AbstractDownloadsMergeOptionsChooser> m_chooser;
};
