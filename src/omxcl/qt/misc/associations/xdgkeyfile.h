#pragma once

#include <QList>
#include <QString>

// An editor of freedesktop key files (mimeapps.list, .desktop) that keeps
// every line it does not change byte for byte: comments, other programs'
// groups and keys, duplicates, lines before the first group, CRLF endings.
class XdgKeyFile
{
public:
    // A missing file reads as empty; false when it exists but cannot be read.
    bool load(const QString& path);
    // Atomic: a failed write leaves the old file as it was.
    bool save(const QString& path);
    QString errorString() const { return m_error; }
    // Changed since load or save.
    bool isModified() const { return m_modified; }

    bool contains(const QString& group, const QString& key) const;
    // The first value of the key in the first group of that name; raw, unescaped.
    QString value(const QString& group, const QString& key) const;
    void setValue(const QString& group, const QString& key, const QString& value);
    void remove(const QString& group, const QString& key);

    // A ";"-separated list value, without empty entries.
    QStringList list(const QString& group, const QString& key) const;
    // Removes the key when the list is empty.
    void setList(const QString& group, const QString& key, const QStringList& values);

private:
    struct Line
    {
        QString text;
        QString ending;
    };
    int groupStart(const QString& group) const;
    int findKey(const QString& group, const QString& key) const;
    QString newLineEnding() const;

    QList<Line> m_lines;
    QString m_error;
    bool m_modified = false;
};
