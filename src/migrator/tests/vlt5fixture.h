#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantHash>

// Writes databases as the previous version left them, from its own CREATE
// statements: any version row, early schemas, rows for any table. Used by the
// tests, the end-to-end case and to make the fuzz seeds.
class Vlt5Fixture
{
public:
    explicit Vlt5Fixture(const QString& path);
    ~Vlt5Fixture();
    Vlt5Fixture(const Vlt5Fixture&) = delete;
    Vlt5Fixture& operator=(const Vlt5Fixture&) = delete;

    bool isOpen() const { return m_db.isOpen(); }
    bool exec(const QString& statement);
    bool insert(const QString& table, const QVariantHash& columns);

    // The table "dbversion" with one row; an invalid value writes no row.
    void setVersion(const QVariant& version);
    // Every table at the last previous version's schema.
    void createSchema();
    // "downloads" and "inforequests" before their 13 later columns came.
    void createEarlyDownloadsSchema(const QString& table);
    void setSetting(const QString& key, const QVariant& value);

    // A version-14 database with rows in every table.
    static bool writeSample(const QString& path);
    // A small valid PNG of the given size.
    static QByteArray png(int width, int height);

    static const char* const DownloadsStatement;

private:
    QString m_connection;
    QSqlDatabase m_db;
};
