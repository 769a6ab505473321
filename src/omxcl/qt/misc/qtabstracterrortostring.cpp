/*
 * Turns an error's category and code into a translated text, short or long. codeToString() picks a
 * table by category, and toString() joins its answer with the error's own description. An empty
 * answer means that no text is known and makes toString() fall back to the description. The tables
 * hold untranslated literals and are built once, on first use; translation happens at each call,
 * so a change of language needs no rebuild.
 */
#include "qtabstracterrortostring.h"

#include <QCoreApplication>
#include <QHash>

namespace {

// All table texts share one translation context so that a single
// translation file serves every converter derived from this one.
QString errTextTr(const char* text)
{
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below; a text marked under
    // another context would not be found and would appear untranslated.
    return QCoreApplication::translate("QObject", text);
}

// A row giving a short and a long text (the same pointer for both when one
// text serves both forms).
struct ErrTextRow
{
    const char* shortText;
    const char* longText;
};

QString errTextPick(const ErrTextRow& row, bool shortText)
{
    const char* text = shortText ? row.shortText : row.longText;
    // A null pointer stands for a missing row and becomes an empty string, which toString() reads
    // as "no text known".
    return text ? errTextTr(text) : QString();
}

QString errTextFileError(int code, bool shortText)
{
    // QT_TRANSLATE_NOOP leaves the literal as it is and only marks it for the translation tools. A
    // row added without the mark still shows, but the tools do not collect its text. The rows keep
    // bare pointers, which is fine for literals since they live as long as the program.
    static const QHash<int, ErrTextRow> rows = {
        {1, {QT_TRANSLATE_NOOP("QObject", "File read error"), QT_TRANSLATE_NOOP("QObject", "Failed to read from file")}},
        {2, {QT_TRANSLATE_NOOP("QObject", "File write error"), QT_TRANSLATE_NOOP("QObject", "Failed to write to file")}},
        {5, {QT_TRANSLATE_NOOP("QObject", "File open error"), QT_TRANSLATE_NOOP("QObject", "Failed to open file")}},
        {13, {QT_TRANSLATE_NOOP("QObject", "Access denied"), QT_TRANSLATE_NOOP("QObject", "Access to file is denied")}},
    };
    static const ErrTextRow other = {QT_TRANSLATE_NOOP("QObject", "File error"),
                                     QT_TRANSLATE_NOOP("QObject", "Unknown file I/O error")};
    // Codes without a row get the general one, so code 7 gives "File error" or "Unknown file I/O
    // error" and the result is not left empty.
    return errTextPick(rows.value(code, other), shortText);
}

QString errTextHttpError(int code, bool shortText)
{
    static const QHash<int, const char*> phrases = {
        {400, QT_TRANSLATE_NOOP("QObject", "Bad Request")},
        {401, QT_TRANSLATE_NOOP("QObject", "Unauthorized")},
        {402, QT_TRANSLATE_NOOP("QObject", "Payment Required")},
        {403, QT_TRANSLATE_NOOP("QObject", "Forbidden")},
        {404, QT_TRANSLATE_NOOP("QObject", "Not Found")},
        {405, QT_TRANSLATE_NOOP("QObject", "Method Not Allowed")},
        {406, QT_TRANSLATE_NOOP("QObject", "Not Acceptable")},
        {407, QT_TRANSLATE_NOOP("QObject", "Proxy Authentication Required")},
        {408, QT_TRANSLATE_NOOP("QObject", "Request Timeout")},
        {409, QT_TRANSLATE_NOOP("QObject", "Conflict")},
        {410, QT_TRANSLATE_NOOP("QObject", "Gone")},
        {411, QT_TRANSLATE_NOOP("QObject", "Length Required")},
        {412, QT_TRANSLATE_NOOP("QObject", "Precondition Failed")},
        {413, QT_TRANSLATE_NOOP("QObject", "Request Entity Too Large")},
        {414, QT_TRANSLATE_NOOP("QObject", "Request-URI Too Long")},
        {415, QT_TRANSLATE_NOOP("QObject", "Unsupported Media Type")},
        {416, QT_TRANSLATE_NOOP("QObject", "Requested Range Not Satisfiable")},
        {417, QT_TRANSLATE_NOOP("QObject", "Expectation Failed")},
        {418, QT_TRANSLATE_NOOP("QObject", "I'm a teapot")},
        {419, QT_TRANSLATE_NOOP("QObject", "Authentication Timeout")},
        {420, QT_TRANSLATE_NOOP("QObject", "Method Failure / Enhance Your Calm")},
        {422, QT_TRANSLATE_NOOP("QObject", "Unprocessable Entity")},
        {423, QT_TRANSLATE_NOOP("QObject", "Locked")},
        {424, QT_TRANSLATE_NOOP("QObject", "Failed Dependency / Method Failure")},
        {425, QT_TRANSLATE_NOOP("QObject", "Unordered Collection")},
        {426, QT_TRANSLATE_NOOP("QObject", "Upgrade Required")},
        {428, QT_TRANSLATE_NOOP("QObject", "Precondition Required")},
        {429, QT_TRANSLATE_NOOP("QObject", "Too Many Requests")},
        {431, QT_TRANSLATE_NOOP("QObject", "Request Header Fields Too Large")},
        {440, QT_TRANSLATE_NOOP("QObject", "Login Timeout")},
        {444, QT_TRANSLATE_NOOP("QObject", "No Response")},
        {449, QT_TRANSLATE_NOOP("QObject", "Retry With")},
        {450, QT_TRANSLATE_NOOP("QObject", "Blocked by Windows Parental Controls")},
        {451, QT_TRANSLATE_NOOP("QObject", "Unavailable For Legal Reasons")},
        {494, QT_TRANSLATE_NOOP("QObject", "Request Header Too Large")},
        {495, QT_TRANSLATE_NOOP("QObject", "Cert Error")},
        {496, QT_TRANSLATE_NOOP("QObject", "No Cert")},
        {497, QT_TRANSLATE_NOOP("QObject", "HTTP to HTTPS")},
        {498, QT_TRANSLATE_NOOP("QObject", "Token expired/invalid")},
        {499, QT_TRANSLATE_NOOP("QObject", "Client Closed Request")},
        {500, QT_TRANSLATE_NOOP("QObject", "Internal Server Error")},
        {501, QT_TRANSLATE_NOOP("QObject", "Not Implemented")},
        {502, QT_TRANSLATE_NOOP("QObject", "Bad Gateway")},
        {503, QT_TRANSLATE_NOOP("QObject", "Service Unavailable")},
        {504, QT_TRANSLATE_NOOP("QObject", "Gateway Timeout")},
        {505, QT_TRANSLATE_NOOP("QObject", "HTTP Version Not Supported")},
        {506, QT_TRANSLATE_NOOP("QObject", "Variant Also Negotiates")},
        {507, QT_TRANSLATE_NOOP("QObject", "Insufficient Storage")},
        {508, QT_TRANSLATE_NOOP("QObject", "Loop Detected")},
        {509, QT_TRANSLATE_NOOP("QObject", "Bandwidth Limit Exceeded")},
        {510, QT_TRANSLATE_NOOP("QObject", "Not Extended")},
        {511, QT_TRANSLATE_NOOP("QObject", "Network Authentication Required")},
        {598, QT_TRANSLATE_NOOP("QObject", "Network read timeout error")},
        {599, QT_TRANSLATE_NOOP("QObject", "Network connect timeout error")},
    };
    // The short form skips the table: 404 is "HTTP Error 404" in short and "Not Found" in long
    // form. A code without a phrase, such as 421, gives "HTTP Error 421" in both.
    const char* phrase = shortText ? nullptr : phrases.value(code, nullptr);
    if (phrase)
        return errTextTr(phrase);
    // The number goes in after translation, so one entry serves all codes; a translation has to
    // keep the %1.
    return errTextTr(QT_TRANSLATE_NOOP("QObject", "HTTP Error %1")).arg(code);
}

// For tables with one text per code. The null default marks a missing code, which comes back as an
// empty string.
QString errTextOneForm(const QHash<int, const char*>& rows, int code)
{
    const char* text = rows.value(code, nullptr);
    return text ? errTextTr(text) : QString();
}

QString errTextGenericError(int code)
{
    // Gaps such as 10 give an empty string, so toString() shows the description or, without one,
    // "Unknown error".
    static const QHash<int, const char*> rows = {
        {5, QT_TRANSLATE_NOOP("QObject", "Already exists")},
        {6, QT_TRANSLATE_NOOP("QObject", "Unsupported")},
        {7, QT_TRANSLATE_NOOP("QObject", "Invalid parameter")},
        {8, QT_TRANSLATE_NOOP("QObject", "Unsupported format")},
        {9, QT_TRANSLATE_NOOP("QObject", "Security check failed")},
        {11, QT_TRANSLATE_NOOP("QObject", "Not found")},
        {13, QT_TRANSLATE_NOOP("QObject", "Incompatible version")},
    };
    return errTextOneForm(rows, code);
}

QString errTextNetworkError(int code, bool shortText)
{
    // Used for the short form alone. Code 4 with the description "no route" gives "Timed out" in
    // short and "no route" in long form; with no description the long form ends as "Unknown
    // error".
    static const QHash<int, const char*> rows = {
        {1, QT_TRANSLATE_NOOP("QObject", "Connection refused")},
        {2, QT_TRANSLATE_NOOP("QObject", "Connection closed")},
        {3, QT_TRANSLATE_NOOP("QObject", "Host not found")},
        {4, QT_TRANSLATE_NOOP("QObject", "Timed out")},
        {5, QT_TRANSLATE_NOOP("QObject", "Operation canceled")},
        {6, QT_TRANSLATE_NOOP("QObject", "SSL handshake failed")},
        {99, QT_TRANSLATE_NOOP("QObject", "Network error")},
        {202, QT_TRANSLATE_NOOP("QObject", "Operation not permitted")},
    };
    // The long text of a network error is its description alone.
    return shortText ? errTextOneForm(rows, code) : QString();
}

QString errTextDownloadError(int code, bool shortText)
{
    // Each is named once and put in both places of its row, so the two forms cannot drift apart.
    static const char* const noResume = QT_TRANSLATE_NOOP("QObject", "No resume support");
    static const char* const fastResume = QT_TRANSLATE_NOOP("QObject", "Fast resume failure");
    static const QHash<int, ErrTextRow> rows = {
        {1, {noResume, noResume}},
        {2, {QT_TRANSLATE_NOOP("QObject", "Resource changed"), QT_TRANSLATE_NOOP("QObject", "Resource changed on server")}},
        {3, {fastResume, fastResume}},
        {4, {QT_TRANSLATE_NOOP("QObject", "Can't process page"),
             QT_TRANSLATE_NOOP("QObject", "Error processing page content")}},
        {5, {QT_TRANSLATE_NOOP("QObject", "Unwanted behavior"), QT_TRANSLATE_NOOP("QObject", "Unwanted behavior detected")}},
        {6, {QT_TRANSLATE_NOOP("QObject", "Unknown host key"),
             QT_TRANSLATE_NOOP("QObject", "Public key of the host is unknown")}},
        {7, {QT_TRANSLATE_NOOP("QObject", "Actions required"),
             QT_TRANSLATE_NOOP("QObject", "Actions are required for the download to proceed")}},
    };
    // There is no general row here, unlike for file errors: an unlisted code such as 8 yields two
    // null pointers and so an empty string.
    return errTextPick(rows.value(code, {nullptr, nullptr}), shortText);
}

QString errTextCreateHelperError(int code)
{
    // The same literal stands in the curl table, and with the shared context one translation
    // serves both.
    static const QHash<int, const char*> rows = {{1, QT_TRANSLATE_NOOP("QObject", "Unsupported URL")}};
    return errTextOneForm(rows, code);
}

QString errTextCurlError(int code)
{
    // Texts shared by several codes are named first, so that each is marked for translation in one
    // place.
    static const char* const unsupported = QT_TRANSLATE_NOOP("QObject", "Unsupported URL");
    static const char* const hostNotFound = QT_TRANSLATE_NOOP("QObject", "Host not found");
    static const char* const accessDenied = QT_TRANSLATE_NOOP("QObject", "Access denied");
    static const char* const timedOut = QT_TRANSLATE_NOOP("QObject", "Timed out");
    // The capital "F" matches the HTTP phrase and shares its translation; the generic "Not found"
    // is a different source text with an entry of its own.
    static const char* const notFound = QT_TRANSLATE_NOOP("QObject", "Not Found");
    // Several codes lead to one message: 12 and 28 both give "Timed out". Unlisted codes, such as
    // 7, give an empty string and leave the wording to the description.
    static const QHash<int, const char*> rows = {
        {1, unsupported}, {3, unsupported},   {5, hostNotFound}, {6, hostNotFound},
        {9, accessDenied}, {67, accessDenied}, {69, accessDenied}, {94, accessDenied},
        {12, timedOut},    {28, timedOut},     {60, QT_TRANSLATE_NOOP("QObject", "SSL handshake failed")},
        {68, notFound},    {78, notFound},
    };
    return errTextOneForm(rows, code);
}

} // namespace

QtAbstractErrorToString::QtAbstractErrorToString(QObject* parent) : QObject(parent)
{
}

// File error 5 with the description "disk gone" gives "Failed to open file (disk gone)" in long
// and "File open error" in short form.
QString QtAbstractErrorToString::toString(const AbstractError& error, bool shortText) const
{
    // Code 0 means no error and gives an empty string, even if a description is set.
    if (error.code == 0)
        return {};
    const QString known = codeToString(error, shortText);
    // Read as UTF-8 and shown as it is, without translation.
    const QString description = QString::fromStdString(error.description);
    if (known.isEmpty() && description.isEmpty())
        return QCoreApplication::translate("QObject", "Unknown error");
    // The description stands in for the missing text in both forms, so a short text can be as long
    // as the description is.
    if (known.isEmpty())
        return description;
    // The short form leaves the description out as soon as a table text is known.
    if (description.isEmpty() || shortText)
        return known;
    // One multi-argument substitution, so that a "%2" inside the table text
    // (a translation may hold one) is never filled with the description.
    return QStringLiteral("%1 (%2)").arg(known, description);
}

// A code has a meaning only within its category: 5 is "Failed to open file" for QtFileError,
// "Already exists" for GenericError and "Host not found" for libcurl. A new category needs a
// branch here as well as its table.
QString QtAbstractErrorToString::codeToString(const AbstractError& error, bool shortText) const
{
    // The file and HTTP converters answer any code, so without this test 0 would come out as "File
    // error" or "HTTP Error 0".
    if (error.code == 0)
        return {};
    // Categories are compared byte for byte: "httperror" is not "HttpError".
    const std::string& category = error.category;
    if (category == "QtFileError")
        return errTextFileError(error.code, shortText);
    if (category == "HttpError")
        return errTextHttpError(error.code, shortText);
    // Converters called without shortText have one text that serves both forms.
    if (category == "GenericError")
        return errTextGenericError(error.code);
    if (category == "QtNetworkError")
        return errTextNetworkError(error.code, shortText);
    if (category == "AbstractDownloadError")
        return errTextDownloadError(error.code, shortText);
    if (category == "AbstractDownloadsCreateHelperError")
        return errTextCreateHelperError(error.code);
    if (category == "libcurl")
        return errTextCurlError(error.code);
    // An unknown category is treated like an unknown code: the empty string lets toString() use
    // the description.
    return {};
}
