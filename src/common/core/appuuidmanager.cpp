/*
 * Keeps one identifier in two stores and in m_uuid, which is set once at least one store has taken
 * it. The constructor loads and reconciles the stores; creating or importing an id then has an
 * effect only while m_uuid is empty. New and repaired ids go through store(), which writes both
 * places and reports the outcome as the uuid state text.
 */
#include "appuuidmanager.h"

#include <QFileInfo>
#include <QUuid>

#include "appcoreinitstates.h"
#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"

AppUuidManager::AppUuidManager(QSharedPointer<AppQSettings> iniSettings, QSharedPointer<AppMiscData> miscData,
                               QSharedPointer<AppCoreInitStates> initStates,
                               QSharedPointer<AppDataAccessHelper> dataAccess,
                               QSharedPointer<AbstractSqlDatabaseManager> database, QObject* parent)
    : QObject(parent), m_iniSettings(std::move(iniSettings)), m_miscData(std::move(miscData)),
      m_initStates(std::move(initStates)), m_dataAccess(std::move(dataAccess)), m_database(std::move(database))
{
    load();
    if (m_uuid.isEmpty() && m_initStates)
        m_initStates->setUuidState(QStringLiteral("Not generated yet"));
}

bool AppUuidManager::inBraces(const QString& text)
{
    return text.size() >= 2 && text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}'));
}

QString AppUuidManager::withoutBraces(const QString& text)
{
    // "{ab}" has size 4, so mid(1, 2) gives "ab"; text without both braces passes unchanged.
    return inBraces(text) ? text.mid(1, text.size() - 2) : text;
}

void AppUuidManager::load()
{
    QString id = m_miscData ? m_miscData->uuid() : QString();
    const QString ini = m_iniSettings ? m_iniSettings->uuid() : QString();
    bool needsStoring = false;
    // Misc data wins: if it holds A and the ini file B, A is written over both. The ini value
    // counts only when misc data has none.
    if (id.isEmpty()) {
        id = ini;
        needsStoring = !id.isEmpty();
    } else {
        needsStoring = id != ini;
    }
    if (id.isEmpty())
        return;
    // An id in braces is rewritten even when both stores agree, so that both end up with the bare
    // form.
    if (inBraces(id))
        store(withoutBraces(id));
    else if (needsStoring)
        store(id);
    else
        m_uuid = id;
}

void AppUuidManager::createUuidIfRequired()
{
    if (!m_uuid.isEmpty())
        return;
    // No id is generated without misc data, although store() itself can manage with the ini file
    // alone.
    if (!m_miscData) {
        if (m_initStates)
            m_initStates->setUuidState(QStringLiteral("m_miscData is null"));
        return;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (id.isEmpty()) {
        if (m_initStates)
            m_initStates->setUuidState(QStringLiteral("createUuid returned empty string"));
        return;
    }
    store(id);
}

void AppUuidManager::importUuid(const QString& uuid)
{
    if (m_uuid.isEmpty())
        store(withoutBraces(uuid));
}

void AppUuidManager::store(const QString& uuid)
{
    if (uuid.isEmpty())
        return;
    QString diagnostic;
    bool miscHoldsIt = false;
    if (m_miscData && m_miscData->setUuid(uuid)) {
        // A reported success is not enough: the id is read back and must be equal before misc data
        // counts as holding it.
        miscHoldsIt = m_miscData->uuid() == uuid;
        if (!miscHoldsIt)
            diagnostic = QStringLiteral("uuid mystic write error");
    } else {
        diagnostic = QStringLiteral("failed to write generated uuid: ") +
                     (m_miscData ? m_miscData->lastErrorText() : QStringLiteral("m_miscData is null")) +
                     QStringLiteral("; UUID=") + uuid + databaseFindings();
    }
    bool iniOk = false;
    if (m_iniSettings) {
        m_iniSettings->setUuid(uuid);
        iniOk = m_iniSettings->status() == QSettings::NoError;
        if (iniOk) {
            // QSettings may delay writing until sync(), so a failure to write the file shows in
            // the status only afterwards.
            m_iniSettings->sync();
            iniOk = m_iniSettings->status() == QSettings::NoError;
        }
        if (!iniOk)
            diagnostic += QStringLiteral("; UUID_SETTING_WRITE_FAILURE");
    }
    if (m_initStates)
        m_initStates->setUuidState(diagnostic);
    // One store is enough to use the id, since the next load() writes it to the other. If both
    // fail, m_uuid stays as it was and a later attempt is still possible.
    if (miscHoldsIt || iniOk)
        m_uuid = uuid;
}

// Each finding begins with "; " so that the result can be appended to the failure text as it is.
// The column count appears only when it is not the expected 2.
QString AppUuidManager::databaseFindings() const
{
    QString f;
    if (!m_database || !m_database->isOpen()) {
        f += QStringLiteral("; DB_NOT_OPENED");
    } else if (m_miscData) {
        const auto columns = m_miscData->table()->tableColumns(QStringLiteral("miscData"));
        if (columns.size() != 2)
            f += QStringLiteral("; TABLE_COLS=") + QString::number(columns.size());
    }
    if (!m_dataAccess)
        return f;
    const QFileInfo file(m_dataAccess->dbFilePath());
    if (file.exists()) {
        f += QStringLiteral("; DB_FILE_SIZE=") + QString::number(file.size());
        if (!file.isWritable() || !file.permission(QFileDevice::WriteUser))
            f += QStringLiteral("; DB_FILE_NOT_WRITEABLE");
    } else {
        f += QStringLiteral("; DB_FILE_NOT_EXISTS");
    }
    return f;
}
