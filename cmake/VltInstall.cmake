# What `cmake --install` puts under the prefix: the program folder holding the
# programs, the module libraries beside them (every program finds its modules,
# helpers and translations in its own folder), a link to vlt in the bin folder,
# and the desktop's files under share. Tests and benchmarks have no rules.
include(GNUInstallDirs)

set(VLT_INSTALL_PROGRAMDIR lib/veltrane CACHE STRING "The program folder, relative to the prefix")
option(VLT_INSTALL_SYSTEMD_UNIT "Install the systemd unit of adminsvc" ON)
# The application's id: the desktop entry's and the metainfo's name. The icon's
# is the one the entries vlt writes at run time name.
set(VLT_APP_ID org.veltrane.Veltrane)
set(VLT_ICON_NAME veltrane)
set(VLT_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/linux)

install(TARGETS vlt browserhost faultsender migrator vlt5bridge adminsvc
  RUNTIME DESTINATION ${VLT_INSTALL_PROGRAMDIR})
install(TARGETS logger omxshared downloadsmedia storefeatures omxpreviewgenerators
  downloadsweb downloadstorrent downloadslocal downloadsprobe downloadsgroup downloadspieces downloadshls
  downloadsscript
  LIBRARY DESTINATION ${VLT_INSTALL_PROGRAMDIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations DESTINATION ${VLT_INSTALL_PROGRAMDIR})

# bin/vlt, relative, so that the tree can be copied elsewhere whole.
file(RELATIVE_PATH VLT_BIN_TO_PROGRAMDIR /${CMAKE_INSTALL_BINDIR} /${VLT_INSTALL_PROGRAMDIR})
install(CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vlt\")
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(REMOVE \"\${link}\")
  file(CREATE_LINK \"${VLT_BIN_TO_PROGRAMDIR}/vlt\" \"\${link}\" SYMBOLIC)
  message(STATUS \"Installing: \${link}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vlt\")
")

# Files that name the installed programs get the prefix of the installation
# itself, known only when installing; made where they go, so that two installs
# of one build at once do not share a file.
function(vlt_install_configured source destination)
  get_filename_component(name ${source} NAME_WLE)
  install(CODE "
    set(VLT_PROGRAMDIR \"\${CMAKE_INSTALL_PREFIX}/${VLT_INSTALL_PROGRAMDIR}\")
    set(VLT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(VLT_ICON_NAME ${VLT_ICON_NAME})
    set(target \"\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${target}\")
    configure_file(${source} \"\$ENV{DESTDIR}\${target}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${target}\")
  ")
endfunction()
vlt_install_configured(${VLT_PACKAGING_DIR}/${VLT_APP_ID}.desktop.in ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${VLT_PACKAGING_DIR}/${VLT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size 16 32 64)
  install(FILES ${VLT_PACKAGING_DIR}/icons/${size}x${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME ${VLT_ICON_NAME}.png)
endforeach()
install(FILES ${VLT_PACKAGING_DIR}/vlt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VLT_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/veltrane)
if(VLT_INSTALL_SYSTEMD_UNIT)
  vlt_install_configured(${VLT_PACKAGING_DIR}/veltrane-adminsvc.service.in lib/systemd/system)
endif()
