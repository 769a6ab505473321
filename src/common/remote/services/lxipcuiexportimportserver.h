#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiExportImport;

// The engine end of "uiExportImport". A peer on another computer may export
// and import downloads but not settings: an import would rewrite the
// programs and secrets that the settings part keeps from it.
class LxIpcUiExportImportServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiExportImport"); }

    LxIpcUiExportImportServer(QSharedPointer<AbstractUiExportImport> engine, bool localPeer,
                              QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onExportFinished(QString file, AbstractError error);
    void onImportFinished(QString file, AbstractError error);

private:
    QVariantHash finished(const QString& reason, const QString& file, const AbstractError& error) const;

    QSharedPointer<AbstractUiExportImport> m_engine;
    bool m_localPeer;
};
