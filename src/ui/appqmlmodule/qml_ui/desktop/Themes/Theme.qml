import QtQuick

// The classic palette, light form; the dark form overrides every colour.
QtObject {
    property color foreground: "#000"
    property color background: "#FFFFFF"
    property color toolbarBackground: "#333c4e"
    property color macToolbarBorder: "#a7a6a6"
    property color macToolbarOverlay: "#b3e3e2e2"
    property color titleBar: "#404040"
    property color statusBar: "#fff"
    property color bottomPanelBar: "#eee"
    property color border: "#DDDDDD"
    property color downloadItemsBorder: "#d7e8ed"
    property color selectedBorder: "#8bd0fb"
    property color selectedBackground: "#66b7e8fc"
    property color primary: "#16a4fa"
    property color errorMessage: "#bc3737"
    property color successMessage: "#5AC981"
    property color warningMessage: "#ffc000"
    property color tableHeaderItem: "#000"
    property color menuHighlight: "#e6f7fe"
    property color insideMainMenuBackground: "#F9F9F9"
    property color settingsSidebarHeader: "#000"
    property color settingsGroupHeader: "#4e5764"
    property color settingsSubgroupHeader: "#000"
    property color settingsItem: foreground
    property color settingsLine: "#eee"
    property color settingsControlBorder: "#e5e5e5"
    property color dottedBorder: "#17a2f7"
    property color searchFieldBackgound: "#fff"
    property color searchFieldBorder: "#000"
    property color searchFieldBorderMac: "#d1d1d1"
    property color modalDimmingEffect: "#fff"
    property color dialogTitleBackground: "#333c4e"
    property color dialogBackground: "#f5f5f5"
    property color dialogGlow: "#999"
    property color dialogTitle: "#fff"
    property color dialogTitleMac: "#444"
    property color batchDownloadBackground: "#66d7e8ed"
    property color filterBtnBackground: "#ebebeb"
    property color filterBtnText: "#4c4c4c"
    property color filterBtnSelectedText: "#4c4c4c"
    property color filterBtnPlaceholder: placeholder
    property color highMode: "#7ed350"
    property color mediumMode: "#ffc000"
    property color lowMode: "#d54744"
    property color shadow: "#80000000"
    property color placeholder: "#808080"
    property color progressRunningBackground: "#d5e2e8"
    property color progressPausedBackground: "#e5e5e5"
    property color progressRunning: "#17a2f7"
    property color progressPaused: "#acacac"
    property color link: "#18a3f7"
    property color progressMapClearBorder: "#d7e8ed"
    property color progressMapFillBorder: "#16a4fa"
    property color progressMapFillBackground: "#8bd0fb"
    property color generalTabKey: "#737373"
    property color generalTabValue: "#000"
    property color bottomPanelSelectedTabText: "#000"
    property color bottomPanelTabText: "#000"
    property color toolTipBackground: "#f2eeeeee"
    property color toolTipBorder: "#DDDDDD"
    property color toolTipText: "#000"
    property color bannerBackground: "#d7e8ed"
    property color shutdownBannerBackground: "#006ea0"
    property color filesTreeText: "#000"
    property color filesTreeBackground: "transparent"
    property color emptyListText: "#16a4fa"
    property color textHighlight: "#a6d1fe"
    property color snailBtnBackgroundStart: "#ffffff"
    property color snailBtnBackgroundEnd: "#f5f5f5"
    property color snailBtnBackgroundStartChecked: "#e5e5e5"
    property color snailBtnBackgroundEndChecked: "#dbdbdb"
    property color snailBtnBorder: "#b8b8b8"
    property color inactiveControl: "#dddddd"
    property color inactiveSelectedBorder: "#b8b8b8"
    property color textFieldActiveBorderMac: "#cc4c4c4c"
    property color btnBlueText: "#fff"
    property color btnBlueBorder: "#2fa4ed"
    property color btnBlueBackgroud: "#4cb9fc"
    property color btnGreyText: "#000"
    property color btnGreyBorder: "#d4d4d4"
    property color btnGreyBackgroud: "#f0f0f0"
    property bool isLightTheme: true
    property real modeBackgroundOpacity: 0.08
    property real snailBackgroundOpacity: 0.12
    property int textFieldActiveBorderWidthMac: 2
    property int textFieldBorderRadiusMac: 5
    property string imagesRoot: "qrc:/qml_ui/images/"
    property string elementsIconsRoot: imagesRoot + "elements"
    property string checkboxIconsRoot: imagesRoot + "checkbox"
    property string headerIcons: imagesRoot + "header_icons.png"
    property string btDldOpenFolder: imagesRoot + "bt_open_folder.png"
    property string infiniteActive: imagesRoot + "infinite_active.png"
    property string infiniteInactive: imagesRoot + "infinite_inactive.png"
    property string infiniteActiveSmall: imagesRoot + "infinite_active_small.png"
    property string infiniteInactiveSmall: imagesRoot + "infinite_inactive_small.png"
    property string progressMapClear: imagesRoot + "progress_map_clear.png"
    property string progressMapFill: imagesRoot + "progress_map_fill.png"
    property string arrowDownListImg: imagesRoot + "arrow_down_list.png"
    property string arrowUpListImg: imagesRoot + "arrow_up_list.png"
    property string arrowDownSbarImg: imagesRoot + "arrow_down_sbar.png"
    property string arrowUpSbarImg: imagesRoot + "arrow_up_sbar.png"
    property string batchDownloadIcon: imagesRoot + "batch_download.png"
    property string defaultFileIcon: imagesRoot + "default_file.png"
    property string defaultFileIconSmall: imagesRoot + "default_file_small.png"
    property string checkmark: imagesRoot + "checkmark.png"
    property string pause: imagesRoot + "pause.png"
    property string play: imagesRoot + "play.png"
    property string linkImg: imagesRoot + "link.png"
    property string pause2: imagesRoot + "pause2.png"
    property string play2: imagesRoot + "play2.png"
    property string restart: imagesRoot + "restart.png"
    property string alarm: imagesRoot + "alarm.png"
    property string folder: imagesRoot + "folder.png"
    property string batch: imagesRoot + "batch.png"
    property string userSortImg: imagesRoot + "user_sort.png"
    property string attentionImg: imagesRoot + "attention.png"
    property var mainTbImg: ({
        arrow_left: imagesRoot + "toolbar/arrow_left.png",
        plus: imagesRoot + "toolbar/plus.png",
        play_all: imagesRoot + "toolbar/play_all.png",
        play_check: imagesRoot + "toolbar/play_check.png",
        pause_all: imagesRoot + "toolbar/pause_all.png",
        pause_check: imagesRoot + "toolbar/pause_check.png",
        bin: imagesRoot + "toolbar/bin.png",
        bin_check: imagesRoot + "toolbar/bin_check.png",
        folder: imagesRoot + "toolbar/folder.png",
        folder_check: imagesRoot + "toolbar/folder_check.png",
        up: imagesRoot + "toolbar/up.png",
        down: imagesRoot + "toolbar/down.png",
        reverse: imagesRoot + "toolbar/reverse.png",
        search: imagesRoot + "toolbar/search.png",
        menu: imagesRoot + "toolbar/menu.png"
    })
}
