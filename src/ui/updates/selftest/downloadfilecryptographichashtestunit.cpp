/*
 * Has the frontend calculate the digest of one downloaded file and compares it with the expected
 * text. start() must come after the download test has ended, because it takes the download's id
 * and its error state from there. The answer arrives through a signal of the shared calculator,
 * and onFinished() closes the run.
 */
#include "downloadfilecryptographichashtestunit.h"

#include "appabstracterrortostring.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "updates/selftest/downloadtestunit.h"

DownloadFileCryptographicHashTestUnit::DownloadFileCryptographicHashTestUnit(
    QSharedPointer<AppAbstractUiFrontendModule> frontend, QSharedPointer<DownloadTestUnit> downloadTest, int fileIndex,
    AbstractDownloadsUi::CryptographicHashAlgorithm algorithm, QString expectedHash, QObject* parent)
    : QtAbstractTestUnit(parent),
      m_frontend(std::move(frontend)),
      m_downloadTest(downloadTest),
      m_fileIndex(fileIndex),
      m_algorithm(algorithm),
      m_expectedHash(std::move(expectedHash))
{
}

void DownloadFileCryptographicHashTestUnit::start()
{
    if (running())
        return;
    setRunning(true);
    const auto downloadTest = m_downloadTest.toStrongRef();
    const auto hasher = m_frontend ? m_frontend->m_downloadFileCryptographicHash : nullptr;
    // Without a good download there is nothing to hash, so the test ends with a warning and sets
    // no error of its own.
    if (!downloadTest || downloadTest->hasErrors() || downloadTest->downloadId() == -1 || !hasher) {
        emit log(QStringLiteral("Skipped."), Warning);
        setRunning(false);
        return;
    }
    // Connected once per object; a connection per start would deliver each answer several times.
    if (!m_connected) {
        m_connected = true;
        connect(hasher.data(), &AbstractUiDownloadFileCryptographicHash::finished_nonQml, this,
                [this](qlonglong id, int index, QString hash, AbstractError error) {
                    onFinished(id, index, hash, error);
                });
    }
    m_downloadId = downloadTest->downloadId();
    // Set before calculate(), so that an answer given inside that call is accepted too.
    m_waiting = true;
    hasher->calculate(m_downloadId, m_fileIndex, m_algorithm);
}

void DownloadFileCryptographicHashTestUnit::onFinished(qint64 downloadId, int fileIndex, QString hash,
                                                       AbstractError error)
{
    // The calculator may answer for other files as well; only the awaited id and index count, and
    // only once.
    if (!m_waiting || downloadId != m_downloadId || fileIndex != m_fileIndex)
        return;
    m_waiting = false;
    // An error leaves no hash to compare, so at most one line is logged. Case is ignored: "AB12"
    // matches "ab12".
    if (error.code != 0) {
        emit log(AppAbstractErrorToString().toString(error, false), Error);
        setHasErrors(true);
    } else if (hash.compare(m_expectedHash, Qt::CaseInsensitive) != 0) {
        emit log(QStringLiteral("Invalid hash."), Error);
        setHasErrors(true);
    }
    setRunning(false);
}

// Only asks for the abort; the run stays open until onFinished() gets the answer.
void DownloadFileCryptographicHashTestUnit::stop()
{
    if (running() && m_waiting && m_frontend && m_frontend->m_downloadFileCryptographicHash)
        m_frontend->m_downloadFileCryptographicHash->abortCalculate(m_downloadId, m_fileIndex);
}
