# The Debian package's description for CPack. scripts/package.sh is the one
# maker of packages: it installs the tree into a folder of its own, stamps,
# strips and signs it there, and hands that folder to cpack.
set(VLT_PACKAGE_MAINTAINER "Veltrane developers <packages@veltrane.org>" CACHE STRING
  "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR Ombrix)
set(CPACK_PACKAGE_VERSION ${VLT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager for files, torrents, media and streams")
set(CPACK_PACKAGE_DESCRIPTION "Veltrane fetches plain files, torrents, media, HLS streams and batches
into folders, keeps every download in an SQLite database across restarts,
schedules and limits them, and post-processes finished files.
.
The package holds the program vlt, its browser host, importer, crash
reporter and switch helper, and the admin service that installs updates of
an installation its users cannot write.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VLT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veltrane.org)
# The libraries the programs link are found by dpkg-shlibdeps; what they load
# at run time (the QML modules, Qt's plug-ins) is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "init-system-helpers (>= 1.52), libqt6sql6-sqlite, libqt6svg6, qml6-module-qtquick, \
qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, \
qml6-module-qtquick-dialogs, qml6-module-qtquick-shapes, qml6-module-qtqml, qml6-module-qtqml-models, \
qml6-module-qtqml-workerscript, qml6-module-qt-labs-settings, qml6-module-qt-labs-folderlistmodel, \
qml6-module-qt5compat-graphicaleffects")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, python3, bubblewrap, xdg-utils, gstreamer1.0-plugins-base, \
gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity, clamav")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/linux/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
