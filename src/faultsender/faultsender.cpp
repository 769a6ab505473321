/*
 * Runs the crash dialog from the user's choice to the end of the program. The send button shows
 * the progress bar and queues send, which packs the archive, wraps it in a multipart body and
 * posts it. The end of the reply leads either to finishAndQuit or back to an editable dialog for
 * another try. m_archivePath links these steps: while it is empty, send packs a new archive.
 * Declining goes through finishAndQuit too, while closing the window goes through reject, whose
 * m_closed flag stops a send still queued.
 */
#include "faultsender.h"

#include "faultsenderform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QTimer>
#include <QXmlStreamWriter>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <zlib.h>

namespace {

// Deflated only where that makes the entry smaller.
bool addArchiveEntry(QuaZip& zip, const QString& name, const QByteArray& data, QFile::Permissions permissions,
                     bool withPermissions)
{
    // qCompress adds a 4-byte size and the zlib frame around the deflated data.
    const bool deflate = !data.isEmpty() && qCompress(data).size() - 10 < data.size();
    // The 10 taken off above is 4 bytes of size, 2 of zlib header and 4 of checksum: 100 bytes
    // that come back as 108 count as 98 and are deflated, while 110 would count as 100 and be
    // stored.
    QuaZipNewInfo info(name);
    if (withPermissions)
        info.setPermissions(permissions);
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, deflate ? Z_DEFLATED : 0,
                    deflate ? Z_DEFAULT_COMPRESSION : 0))
        return false;
    const bool written = entry.write(data) == data.size();
    entry.close();
    // Closing completes the entry, so its error is read only afterwards.
    return written && entry.getZipError() == ZIP_OK;
}

}

const QByteArray FaultSender::FixedBoundary = QByteArrayLiteral("---------------------------284583012225az7");

FaultSender::FaultSender(const QString& dumpPath, const QString& url, const QString& appPath, const QString& appName,
                         const QString& appVersion, const QString& appPlatform, const QString& os,
                         const QString& faultModule, const QString& crashAddress, const QString& userAgent,
                         QWidget* parent)
    : QDialog(parent), m_ui(new Ui::FaultSender), m_dumpPath(dumpPath), m_appPath(appPath), m_appName(appName),
      m_appVersion(appVersion), m_appPlatform(appPlatform), m_os(os), m_faultModule(faultModule),
      m_crashAddress(crashAddress), m_url(QUrl(url, QUrl::TolerantMode))
{
    m_ui->setupUi(this);
    m_ui->progressBar->hide();
    setWindowTitle(appName);
    setWindowIcon(QIcon(QStringLiteral(":/icons/reporter.ico")));
    m_ui->topLabel->setText(tr("An internal error occurred.<br>%1 needs to be restarted for further use.").arg(appName));
    m_ui->restartCheckBox->setText(tr("Restart %1 automatically").arg(appName));
    // Without a program path there is nothing to start, so the box is both unchecked and hidden.
    const bool canRestart = !appPath.isEmpty();
    m_ui->restartCheckBox->setChecked(canRestart);
    m_ui->restartCheckBox->setVisible(canRestart);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    const QSize iconSize = m_ui->iconLabel->size();
    m_ui->iconLabel->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(iconSize));
    fixSize();

    // the report names the system family: "Veltrane (Linux)"
    const qsizetype blank = os.indexOf(QLatin1Char(' '));
    // Done after the visible texts are set, so the dialog shows the plain name and only the report
    // carries the suffix. An os without a blank is used whole.
    m_appName += QStringLiteral(" (") + (blank < 0 ? os : os.left(blank)) + QLatin1Char(')');

    // One request serves all tries; send only sets its content type anew.
    m_request = new QNetworkRequest(m_url);
    if (!userAgent.isEmpty())
        m_request->setHeader(QNetworkRequest::UserAgentHeader, userAgent);
}

FaultSender::~FaultSender()
{
    delete m_request;
    // The QPointer is null if the reply is already gone, and deleting null does nothing.
    delete m_reply.data();
    delete m_ui;
}

void FaultSender::fixSize()
{
    adjustSize();
    QSize size = sizeHint();
    // setFixedSize also raises the minimum width, so a later call never makes the window narrower
    // than an earlier one. Call this after each change of what is shown, since the user cannot
    // resize the window.
    size.setWidth(std::max(size.width(), minimumWidth()));
    setFixedSize(size);
}

// Only the last extension is replaced: "/tmp/a.b.dmp" gives "/tmp/a.b.zip". A bare file name is
// placed in the current folder.
QString FaultSender::archivePathFor(const QString& dumpPath)
{
    const qsizetype slash = dumpPath.lastIndexOf(QLatin1Char('/'));
    QString folder = slash > 0 ? dumpPath.left(slash) : QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString base = dumpPath.mid(slash + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    return folder + base + QStringLiteral(".zip");
}

// Takes the description from the edit field at the time of the call, so later typing is not in an
// archive already packed. The FaultModule element is left out when no module is known.
void FaultSender::writeCrashDumpInfo(QByteArray& out)
{
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("CrashDumpInfo"));
    xml.writeStartElement(QStringLiteral("Application"));
    xml.writeAttribute(QStringLiteral("Name"), m_appName);
    xml.writeAttribute(QStringLiteral("Component"), QString());
    xml.writeAttribute(QStringLiteral("Version"), m_appVersion);
    xml.writeAttribute(QStringLiteral("Platform"), m_appPlatform);
    xml.writeAttribute(QStringLiteral("OS"), m_os);
    xml.writeEndElement();
    xml.writeTextElement(QStringLiteral("Description"), m_ui->plainTextEdit->toPlainText());
    if (!m_faultModule.isEmpty()) {
        xml.writeStartElement(QStringLiteral("FaultModule"));
        xml.writeAttribute(QStringLiteral("Name"), m_faultModule);
        xml.writeAttribute(QStringLiteral("Address"), m_crashAddress);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
}

QString FaultSender::createReportArchive()
{
    QByteArray details;
    writeCrashDumpInfo(details);
    const QString path = archivePathFor(m_dumpPath);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return QString();
    bool ok = true;
    QFile dump(m_dumpPath);
    QFile::Permissions permissions;
    // a folder opens for reading too, but is no dump
    const bool haveDump = !QFileInfo(m_dumpPath).isDir() && dump.open(QIODevice::ReadOnly);
    // A dump that cannot be opened is no failure: the archive then holds details.xml alone, and no
    // permissions are set on it.
    if (haveDump) {
        permissions = dump.permissions();
        const QByteArray bytes = dump.readAll();
        dump.close();
        ok = addArchiveEntry(zip, QStringLiteral("dump.dmp"), bytes, permissions, true);
    }
    ok = ok && addArchiveEntry(zip, QStringLiteral("details.xml"), details, permissions, haveDump);
    // Closing writes the archive's directory, so the error check must follow it.
    zip.close();
    // a half-written archive is never sent
    if (!ok || zip.getZipError() != ZIP_OK) {
        QFile::remove(path);
        return QString();
    }
    return path;
}

// If the archive holds the fixed text followed by "k", one added letter other than "k" may be
// enough. The whole archive is searched again after each letter.
QByteArray FaultSender::boundaryFor(const QByteArray& archive)
{
    QByteArray boundary = FixedBoundary;
    while (archive.contains(boundary))
        boundary += char('a' + QRandomGenerator::global()->bounded(26));
    return boundary;
}

// Builds two form parts, the archive and a Submit field. A delimiter line is "--" plus the
// boundary, and the last one has "--" after it as well. The line break after the archive belongs
// to the next delimiter, not to the file's bytes.
QByteArray FaultSender::composeBody(const QByteArray& archive, const QByteArray& boundary)
{
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"zipfile\"; filename=\"report.zip\"\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += archive;
    body += "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"Submit\"\r\n\r\n";
    body += "Submit\r\n";
    body += "--" + boundary + "--\r\n";
    return body;
}

void FaultSender::send()
{
    // The timer that calls this may fire after the dialog was closed, when the dump is already
    // removed.
    if (m_closed)
        return;
    if (m_archivePath.isEmpty())
        m_archivePath = createReportArchive();
    // With no archive there is nothing to post, so the dialog ends just as after a successful
    // send.
    if (m_archivePath.isEmpty()) {
        finishAndQuit();
        return;
    }
    QByteArray archive;
    QFile file(m_archivePath);
    if (file.open(QIODevice::ReadOnly))
        archive = file.readAll();
    // The header and the body must carry the same boundary, or the server cannot split the parts.
    const QByteArray boundary = boundaryFor(archive);
    auto* network = new QNetworkAccessManager(this);
    m_request->setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=") + boundary);
    // Removes the reply of a failed earlier try before the pointer is overwritten.
    delete m_reply.data();
    m_reply = network->post(*m_request, composeBody(archive, boundary));
    connect(m_reply, &QNetworkReply::finished, this, &FaultSender::onSendingDone);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &FaultSender::onSendingProgress);
}

void FaultSender::onSendingProgress(qlonglong done, qlonglong total)
{
    // A maximum of 0 would equal the minimum, which QProgressBar shows as a busy bar.
    if (total == 0)
        return;
    m_ui->progressBar->setMaximum(int(total));
    m_ui->progressBar->setValue(int(done));
}

void FaultSender::onSendingDone()
{
    m_ui->progressBar->setValue(m_ui->progressBar->maximum());
    if (m_reply && m_reply->error() == QNetworkReply::NoError)
        finishAndQuit();
    else
        onSendingFailed();
}

void FaultSender::onSendingFailed()
{
    QMessageBox::warning(this, tr("Error"), tr("Failed to send the report.<br>Check your Internet connection."),
                         QMessageBox::Ok);
    // The archive is dropped but the dump stays, so the next try packs again with the description
    // as it then reads.
    removeArchive();
    m_ui->progressBar->hide();
    setSending(false);
    fixSize();
}

void FaultSender::removeArchive()
{
    if (!m_archivePath.isEmpty() && QFileInfo::exists(m_archivePath))
        QFile::remove(m_archivePath);
    m_archivePath.clear();
}

// Locks the text along with the buttons, so it cannot change while it is being packed and sent.
void FaultSender::setSending(bool sending)
{
    m_ui->sendButton->setEnabled(!sending);
    m_ui->dontSendButton->setEnabled(!sending);
    m_ui->plainTextEdit->setReadOnly(sending);
}

// The files are removed before the restart, so the new process does not find them. The isFile test
// leaves a folder given as the dump path alone.
void FaultSender::finishAndQuit()
{
    if (QFileInfo(m_dumpPath).isFile())
        QFile::remove(m_dumpPath);
    removeArchive();
    if (m_ui->restartCheckBox->isChecked() && !m_appPath.isEmpty())
        QProcess::startDetached(m_appPath, {}, QString());
    QCoreApplication::quit();
}

void FaultSender::reject()
{
    m_closed = true;
    // an answer that comes later must neither restart nor show anything
    if (m_reply) {
        // Disconnecting must come before abort, because abort emits finished, which would run
        // onSendingDone and show the failure message.
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
    }
    hide();
    if (QFileInfo(m_dumpPath).isFile())
        QFile::remove(m_dumpPath);
    removeArchive();
    QDialog::reject();
    QCoreApplication::quit();
}

void FaultSender::on_dontSendButton_clicked()
{
    finishAndQuit();
}

void FaultSender::on_sendButton_clicked()
{
    m_ui->progressBar->setValue(m_ui->progressBar->minimum());
    m_ui->progressBar->show();
    setSending(true);
    fixSize();
    // Returning to the event loop first lets the bar and the disabled buttons be painted before
    // the packing, which blocks this thread.
    QTimer::singleShot(0, this, &FaultSender::send);
}
