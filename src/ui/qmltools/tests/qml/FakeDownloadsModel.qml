import QtQuick

// The list model's check marks and filters over a plain list of ids, for
// the selection and filter rules.
QtObject {
    property var ids: []
    property var checkedSet: ({})
    readonly property int rowCount: ids.length
    property int allCheckState: Qt.Unchecked
    property var checkedIds: []
    property double currentDownloadId: -1
    property string downloadsTitleFilter: ""
    property int downloadsStatesFilter: 0
    property int tagIdFilter: 0
    property double parentDownloadIdFilter: -1
    property int missingFilesFilter: 0
    signal removedFromList(var ids)

    function refresh() {
        var list = [];
        for (var k = 0; k < ids.length; ++k) {
            if (checkedSet[ids[k]])
                list.push(ids[k]);
        }
        checkedIds = list;
    }
    function idByIndex(i) { return i >= 0 && i < ids.length ? ids[i] : -1; }
    function indexById(id) { return ids.indexOf(id); }
    function isChecked(id) { return checkedSet[id] === true; }
    function setChecked(id, v) { checkedSet[id] = v; refresh(); }
    function setCheckedRange(from, to, v) {
        for (var i = from; i <= to; ++i)
            checkedSet[ids[i]] = v;
        refresh();
    }
    function checkAll(v) {
        checkedSet = {};
        if (v)
            setCheckedRange(0, ids.length - 1, true);
        refresh();
    }
    function checkedRows() {
        return checkedIds.map(function(id) { return ids.indexOf(id); });
    }
}
