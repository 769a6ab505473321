import QtQuick
import org.veltrane.vlt 1.0

// "Authentication required" for a download: answers one pending question of
// App.networkAuth. Every way out answers it, so no transfer is left waiting.
AuthDialog {
    id: root
    objectName: "AuthenticationDialog"
    property var request: null
    readonly property var scope: request ? request.scope : null

    message: scope ? (scope.proxy ? qsTr("The proxy %1 requires a username and password.")
                                  : qsTr("%1 is requesting your username and password.")).arg(scope.rootUrl.toString())
                     + App.loc.emptyString
                   : ""
    realmText: scope && scope.realm.length > 0
               ? (qsTr("The site says: \"%1\".") + App.loc.emptyString).arg(scope.realm) : ""

    function openFor(pendingRequest) {
        if (!pendingRequest)
            return
        request = pendingRequest
        reset()
        open()
    }

    onAccepted: function(user, password, remember) {
        const r = request
        request = null
        if (!r)
            return
        r.record.user = user
        r.record.password = password
        App.networkAuth.submit(r, false, remember)
    }

    onRejected: {
        const r = request
        request = null
        if (r)
            App.networkAuth.submit(r, true, false)
    }
}
