#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A temporary file of a script; deleted with the object.
class QtJsTmpFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
public:
    explicit QtJsTmpFile(const QString& path, QObject* parent = nullptr);
    ~QtJsTmpFile() override;

    Q_INVOKABLE bool writeText(const QString& text);
    Q_INVOKABLE bool writeBinary(const QByteArray& data);
    QString path() const { return m_path; }

private:
    bool write(const QByteArray& bytes);

    const QString m_path;
};
