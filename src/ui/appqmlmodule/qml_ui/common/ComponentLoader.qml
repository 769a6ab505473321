import QtQml

// Makes a component from `source` while active; `createObject` gives nothing until it is ready.
QtObject {
    id: root
    property url source
    property bool active: true
    property Component c: null
    signal loaded()

    function create() {
        destroyComponent();
        if (!active || source.toString().length === 0)
            return;
        c = Qt.createComponent(source, Component.Asynchronous);
        if (c.status === Component.Loading)
            c.statusChanged.connect(onStatus);
        else
            onStatus();
    }

    function onStatus() {
        if (!c)
            return;
        if (c.status === Component.Ready)
            loaded();
        else if (c.status === Component.Error)
            console.error("[ComponentLoader]: " + c.errorString());
    }

    function destroyComponent() {
        if (c) {
            c.statusChanged.disconnect(onStatus);
            c.destroy();
        }
        c = null;
    }

    function createObject(parent, properties) {
        if (!c || c.status !== Component.Ready)
            return null;
        return c.createObject(parent, properties === undefined ? {} : properties);
    }

    function reload() {
        create();
    }

    onActiveChanged: active ? create() : destroyComponent()
    onSourceChanged: create()
    Component.onCompleted: create()
}
