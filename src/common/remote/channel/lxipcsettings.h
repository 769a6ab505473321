#pragma once

#include <QSet>
#include <QSharedPointer>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "qtabstractlxipcpart.h"

// Keeps a settings store equal on both ends of a connection (part "settings").
// The flags decide what this end takes from the peer and what it forwards.
class LxIpcSettings : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    enum Flag
    {
        ApplyChanged = 0x01,
        ApplyAll = 0x02,
        ApplyReset = 0x04,
        ForwardChanged = 0x08,
        ForwardAll = 0x10,
        ForwardReset = 0x20,
        QueryAllOnConnect = 0x40,
    };

    // The names this end never takes from the peer: their local values and
    // defaults survive every "changed", "all" and "resetToDefaults".
    LxIpcSettings(QSharedPointer<QtAppAbstractSettingsManager> settings, int flags, QSet<QString> excludedNames = {},
                  QObject* parent = nullptr);

    static QString name() { return QStringLiteral("settings"); }
    // Names this end never sends (secrets for a peer on another computer): the
    // peer may still set them, and its "all" leaves their local values alone.
    void setUnsentNames(QSet<QString> names) { m_unsent = std::move(names); }
    // The source text of this part's own changes: unique per part, so that a
    // change one mirror applies still reaches the other mirrors.
    QString changeSource() const { return m_source; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

    void onSettingsAllValuesChanged(QString source);
    void onSettingsResetToDefaults(QString source);
    void onSettingsValuesChanged(QtStringsPairVector v, QString source);

private:
    bool has(Flag flag) const { return (m_flags & flag) != 0; }
    void applyAll(const QVariantHash& hash);
    void applyChanged(const QVariantHash& hash);
    void applyReset();
    void sendAll();
    void send(const QString& reason, QVariantHash hash = {});
    QtAppAbstractSettingsManager::Values excludedLocalValues() const;
    QtAppAbstractSettingsManager::Values localValuesOf(const QSet<QString>& names) const;
    QVariantHash withoutUnsent(QVariantHash values) const;

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    int m_flags;
    QSet<QString> m_excluded;
    QSet<QString> m_unsent;
    QString m_source;
};
