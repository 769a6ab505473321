# Shared build helpers.

# Precompiled Qt headers for a target.
function(vlt_qt_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
    <QtCore/QHash> <QtCore/QList> <QtCore/QSharedPointer> <QtCore/QThread>
    <QtCore/QDateTime> <QtCore/QFile> <QtCore/QDir> <QtCore/QTextStream>
    <QtCore/QMutex> <QtCore/QTimer> <QtCore/QByteArray>
    <string> <memory> <functional> <atomic>)
endfunction()

# vlt_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [ENV <k=v...>] [TIMEOUT <s>] [DBUS])
# One Qt Test executable registered with CTest; runs offscreen. DBUS runs it
# under a private session bus of its own (dbus-run-session).
function(vlt_add_test)
  cmake_parse_arguments(T "DBUS" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT VLT_BUILD_TESTS)
    return()
  endif()
  # While a test is being written its files may not all exist yet; leave it out
  # then, except in CI where a missing file is a fault.
  foreach(src ${T_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      if(DEFINED ENV{CI})
        message(FATAL_ERROR "${T_NAME}: missing ${src}")
      endif()
      message(WARNING "${T_NAME} left out: missing ${src}")
      return()
    endif()
  endforeach()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DBUS)
    find_program(VLT_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    add_test(NAME ${T_NAME} COMMAND ${VLT_DBUS_RUN_SESSION} -- $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VLT_BIN_DIR=${CMAKE_BINARY_DIR}/bin;${T_ENV}")
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
function(vlt_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Sources under <root>, leaving out every folder that builds a target of its own
# (has a CMakeLists.txt) and every tests folder.
function(vlt_collect_sources out root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${root}/*.cpp ${root}/*.h)
  file(GLOB_RECURSE lists ${root}/*/CMakeLists.txt)
  set(result)
  foreach(f ${all})
    set(skip FALSE)
    if(f MATCHES "/tests/")
      set(skip TRUE)
    endif()
    foreach(l ${lists})
      get_filename_component(d ${l} DIRECTORY)
      string(FIND "${f}" "${d}/" pos)
      if(pos EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(NOT skip)
      list(APPEND result ${f})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
