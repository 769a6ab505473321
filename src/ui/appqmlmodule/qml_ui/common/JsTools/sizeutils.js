.pragma library

function formatByLocale(text) {
    return String(text).replace(".", Qt.locale().decimalPoint);
}
