/*
 * Sends file removal decisions and path checks to the engine and turns its messages into signals.
 * Readiness follows the handshake: takeHandshake raises it, a disconnect lowers it, and
 * readyStateChanged fires only on a real change. The members are plain, so processResponse and
 * onConnectChanged move themselves to this object's thread before touching them.
 */
#include "remoteuifilesops.h"

#include <QThread>

RemoteUiFilesOps::RemoteUiFilesOps(QObject* parent) : AbstractUiFilesOps(parent) {}

void RemoteUiFilesOps::continueRemoveFiles(qlonglong taskId, bool ignoreError, bool ignoreAllErrors)
{
    // Nothing about running tasks is kept here, so the caller has to hand back the task id it got
    // with the signal.
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("continueRemoveFiles")},
                      {QStringLiteral("taskId"), taskId},
                      {QStringLiteral("ignoreError"), ignoreError},
                      {QStringLiteral("ignoreAllErrors"), ignoreAllErrors}});
}

void RemoteUiFilesOps::abortRemoveFiles(qlonglong taskId)
{
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("abortRemoveFiles")},
                      {QStringLiteral("taskId"), taskId}});
}

void RemoteUiFilesOps::checkIfPathExists(QString path)
{
    // The answer comes later as pathExistsResult, which carries the path so that a caller can
    // match it.
    emit sendRequest({{QStringLiteral("name"), name()},
                      {QStringLiteral("reason"), QStringLiteral("checkIfPathExists")},
                      {QStringLiteral("path"), path}});
}

void RemoteUiFilesOps::takeHandshake(const QVariant& separator)
{
    // Text is taken only when it is exactly one character long: a single backslash is stored,
    // while an empty or longer text keeps the last separator.
    if (separator.typeId() == QMetaType::QString) {
        const QString text = separator.toString();
        if (text.size() == 1)
            m_separator = text.at(0);
    } else if (separator.canConvert<QChar>() && separator.isValid()) {
        const QChar c = separator.value<QChar>();
        // A value that converts to no character keeps the last one.
        if (!c.isNull())
            m_separator = c;
    }
    // The separator is stored first, so a listener told of readiness reads the new one. A repeated
    // handshake can change the separator without a signal.
    if (!m_ready) {
        m_ready = true;
        emit readyStateChanged(true);
    }
}

void RemoteUiFilesOps::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const auto v = [&hash](const char* key) { return hash.value(QLatin1String(key)); };
    if (reason == QLatin1String("handshake")) {
        takeHandshake(v("dirSeparator"));
    } else if (reason == QLatin1String("removingFilesChanged")) {
        m_removingFiles = v("value").toBool();
        emit removingFilesChanged();
    } else if (reason == QLatin1String("gotErrorRemovingFile")) {
        emit gotErrorRemovingFile(v("taskId").toLongLong(), v("path").toString());
    } else if (reason == QLatin1String("extraneousFilesDetected")) {
        emit extraneousFilesDetected(v("taskId").toLongLong(), v("path").toString());
    } else if (reason == QLatin1String("pathExistsResult")) {
        emit pathExistsResult(v("path").toString(), v("exists").toBool());
    }
}

void RemoteUiFilesOps::onConnectChanged(bool connected)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onConnectChanged", Qt::QueuedConnection, Q_ARG(bool, connected));
        return;
    }
    // The separator and m_removingFiles keep their last values through a disconnect.
    if (!connected && m_ready) {
        m_ready = false;
        emit readyStateChanged(false);
    }
}
