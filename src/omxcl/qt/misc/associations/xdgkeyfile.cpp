/*
 * Holds a key file as a list of lines, each with its own ending, and answers look-ups by scanning
 * them from the top. load() splits the text, setValue() and remove() edit the line list in place,
 * and save() joins it again, so lines nobody edited keep the text they were read with. The list
 * calls are a layer over value(), setValue() and remove().
 */
#include "qt/misc/associations/xdgkeyfile.h"

#include "fs/qt/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {
// Blanks around the brackets are accepted, and name is set only on a match.
bool isGroupHeader(const QString& text, QString* name = nullptr)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2);
    return true;
}

// The key of a "key=value" line, or empty for comments and other lines.
QString keyOfLine(const QString& text, QString* value = nullptr)
{
    if (text.startsWith(QLatin1Char('#')))
        return QString();
    // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c".
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return QString();
    if (value)
        *value = text.mid(eq + 1).trimmed();
    return text.left(eq).trimmed();
}
}

bool XdgKeyFile::load(const QString& path)
{
    // What an earlier load left goes first, so a missing file ends as an empty, unmodified one.
    m_lines.clear();
    m_error.clear();
    m_modified = false;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = file.errorString();
        return false;
    }
    const QString all = QString::fromUtf8(file.readAll());
    qsizetype pos = 0;
    // Text without a final newline gives a last line with an empty ending: "a\r\nb" becomes "a"
    // with CRLF and "b" with none.
    while (pos < all.size()) {
        const qsizetype nl = all.indexOf(QLatin1Char('\n'), pos);
        Line line;
        if (nl < 0) {
            line.text = all.mid(pos);
            pos = all.size();
        } else {
            line.text = all.mid(pos, nl - pos);
            line.ending = QStringLiteral("\n");
            if (line.text.endsWith(QLatin1Char('\r'))) {
                line.text.chop(1);
                line.ending = QStringLiteral("\r\n");
            }
            pos = nl + 1;
        }
        m_lines.append(line);
    }
    return true;
}

bool XdgKeyFile::save(const QString& path)
{
    m_error.clear();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        m_error = QStringLiteral("cannot create the folder of ") + path;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    QString all;
    for (const Line& line : std::as_const(m_lines))
        all += line.text + line.ending;
    if (const AbstractError error = writeWholeAndCommit(file, all.toUtf8()); error.isError()) {
        m_error = QString::fromStdString(error.description);
        return false;
    }
    // Reached only after the commit, so a failed save leaves the edits marked as unsaved.
    m_modified = false;
    return true;
}

int XdgKeyFile::groupStart(const QString& group) const
{
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (isGroupHeader(m_lines[i].text, &name) && name == group)
            return i;
    return -1;
}

int XdgKeyFile::findKey(const QString& group, const QString& key) const
{
    // A group may stand more than once; its keys are those of all its parts.
    bool inGroup = false;
    QString name;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isGroupHeader(m_lines[i].text, &name))
            inGroup = name == group;
        else if (inGroup && keyOfLine(m_lines[i].text) == key)
            return i;
    }
    return -1;
}

// New lines take the ending of the first line that has one, so a CRLF file gets CRLF; an empty
// file gets "\n".
QString XdgKeyFile::newLineEnding() const
{
    for (const Line& line : m_lines)
        if (!line.ending.isEmpty())
            return line.ending;
    return QStringLiteral("\n");
}

bool XdgKeyFile::contains(const QString& group, const QString& key) const
{
    return findKey(group, key) >= 0;
}

// An absent key and a key with nothing after "=" both read as empty; contains() tells them apart.
QString XdgKeyFile::value(const QString& group, const QString& key) const
{
    const int i = findKey(group, key);
    QString v;
    if (i >= 0)
        keyOfLine(m_lines[i].text, &v);
    return v;
}

void XdgKeyFile::setValue(const QString& group, const QString& key, const QString& value)
{
    const QString text = key + QLatin1Char('=') + value;
    const int i = findKey(group, key);
    if (i >= 0) {
        QString old;
        keyOfLine(m_lines[i].text, &old);
        // An equal value leaves the line alone, its spacing around "=" included, and does not mark
        // the file as modified.
        if (old != value) {
            m_lines[i].text = text;
            m_modified = true;
        }
        return;
    }
    m_modified = true;
    const QString ending = newLineEnding();
    int start = groupStart(group);
    if (start < 0) {
        // A last line without an ending gets one before anything follows it.
        if (!m_lines.isEmpty() && m_lines.last().ending.isEmpty())
            m_lines.last().ending = ending;
        // A blank line sets the new group off, unless the file is empty or already ends in one.
        if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
            m_lines.append({QString(), ending});
        m_lines.append({QLatin1Char('[') + group + QLatin1Char(']'), ending});
        m_lines.append({text, ending});
        return;
    }
    // After the group's last non-blank line.
    int insertAt = start + 1;
    // With the header at 4, keys at 5 and 6 and a blank at 7, insertAt ends as 7, so the blank
    // stays below the new key. A group without keys gets it right under the header.
    for (int j = start + 1; j < m_lines.size() && !isGroupHeader(m_lines[j].text); ++j)
        if (!m_lines[j].text.trimmed().isEmpty())
            insertAt = j + 1;
    // The line above may be the file's last and lack an ending; the new key would then run on in
    // the same line.
    if (m_lines[insertAt - 1].ending.isEmpty())
        m_lines[insertAt - 1].ending = ending;
    m_lines.insert(insertAt, {text, ending});
}

void XdgKeyFile::remove(const QString& group, const QString& key)
{
    const int i = findKey(group, key);
    if (i >= 0) {
        m_lines.removeAt(i);
        m_modified = true;
    }
}

QStringList XdgKeyFile::list(const QString& group, const QString& key) const
{
    QStringList out;
    // The closing ";" leaves an empty last part, dropped like the others: "a; b;;" gives "a" and
    // "b".
    for (const QString& part : value(group, key).split(QLatin1Char(';')))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

void XdgKeyFile::setList(const QString& group, const QString& key, const QStringList& values)
{
    if (values.isEmpty())
        remove(group, key);
    else
        setValue(group, key, values.join(QLatin1Char(';')) + QLatin1Char(';'));
}
