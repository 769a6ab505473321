# Shared build helpers.

# Precompiled Qt headers for a target. They are compiled once, by a small
# target of their own, and every library reuses that file: a PCH of these
# headers costs as much to make as a whole batch of sources costs to compile,
# so one per target lost time. gcc takes a PCH only where each macro defined
# when it was made is defined alike (so the maker defines no more than QtCore
# does) and the code flags agree (-fPIC, which Qt asks of everything that links
# it; -std=c++20); -Winvalid-pch says where a target does not.
set(VLT_QT_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QHash> <QtCore/QList> <QtCore/QSharedPointer> <QtCore/QThread>
  <QtCore/QDateTime> <QtCore/QFile> <QtCore/QDir> <QtCore/QTextStream>
  <QtCore/QMutex> <QtCore/QTimer> <QtCore/QByteArray>
  <string> <memory> <functional> <atomic>)
function(vlt_qt_pch target)
  if(NOT TARGET vltqtpch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/vltqtpch.cpp CONTENT "// Makes the shared precompiled Qt headers.\n")
    add_library(vltqtpch OBJECT ${CMAKE_BINARY_DIR}/pch/vltqtpch.cpp)
    target_link_libraries(vltqtpch PRIVATE Qt6::Core)
    set_target_properties(vltqtpch PROPERTIES POSITION_INDEPENDENT_CODE ON AUTOMOC OFF)
    target_precompile_headers(vltqtpch PRIVATE ${VLT_QT_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM vltqtpch)
  set_property(GLOBAL APPEND PROPERTY VLT_QT_PCH_USERS ${target})
  get_property(scheduled GLOBAL PROPERTY VLT_QT_PCH_CHECK_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY VLT_QT_PCH_CHECK_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vlt_check_qt_pch_users)
  endif()
endfunction()

# clang refuses a precompiled header made with another visibility than the
# source that reads it, where gcc says nothing: check every user at configure
# time, so a mismatch fails every build and not only a clang one.
function(vlt_check_qt_pch_users)
  get_property(users GLOBAL PROPERTY VLT_QT_PCH_USERS)
  foreach(property CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN)
    get_target_property(made_with vltqtpch ${property})
    if(NOT made_with)
      set(made_with "")
    endif()
    foreach(target ${users})
      get_target_property(value ${target} ${property})
      if(NOT value)
        set(value "")
      endif()
      if(NOT "${value}" STREQUAL "${made_with}")
        message(FATAL_ERROR "${target} reads the shared precompiled Qt headers (vlt_qt_pch) but sets "
          "${property} to '${value}' where they are made with '${made_with}': clang refuses such a "
          "header. Leave vlt_qt_pch out of ${target} or keep the default.")
      endif()
    endforeach()
  endforeach()
endfunction()

# vlt_add_downloads_module(NAME <name> ENTRY <file> SOURCES <files...> [LIBS <targets...>])
# A downloads module: <name>core, a static library of its classes that tests
# link, and the module library lib<name>.so that exports only the entry.
function(vlt_add_downloads_module)
  cmake_parse_arguments(M "" "NAME;ENTRY" "SOURCES;LIBS" ${ARGN})
  add_library(${M_NAME}core STATIC ${M_SOURCES})
  target_include_directories(${M_NAME}core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${M_NAME}core PUBLIC omxshared ${M_LIBS})
  set_target_properties(${M_NAME}core PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)

  add_library(${M_NAME} MODULE ${M_ENTRY})
  target_link_libraries(${M_NAME} PRIVATE ${M_NAME}core downloadsmoduleentry)
  set_target_properties(${M_NAME} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET hidden)
endfunction()

# vlt_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [ENV <k=v...>]
#              [TIMEOUT <s>] [DEPENDS <targets...>] [INCLUDES <dirs...>] [LABELS <labels...>]
#              [DBUS] [XVFB])
# A Qt Test registered with CTest under <name>; runs offscreen. DBUS runs it
# under a private session bus of its own (dbus-run-session); XVFB on an X
# display of its own (xvfb-run -a), for tests that look at real windows. The tests below
# one "tests" folder are linked into one program, <component>_tests, that runs
# the test its first argument names (`build/tests/omxcl_tests tst_errors -v2`):
# a program per test cost more to link and to run moc for than its own code.
# Each test still runs in a process of its own. So that several test files can
# share a program, a test file keeps its helpers in an anonymous namespace.
# The program is made once every folder is read, in the top folder: an
# imported target named in LIBS must be GLOBAL to be seen there.
# The folder's tests are all checked by the suite's last test (suite_leftovers,
# a cleanup fixture), which ctest then runs after every one of them, and
# whenever any one is chosen alone.
# A DBUS test's bus leaves nothing in the suite's runtime folder.
set(VLT_TEST_BUS_CONFIG ${CMAKE_CURRENT_LIST_DIR}/testsessionbus.conf)

function(vlt_leftovers_checked)
  get_property(scheduled DIRECTORY PROPERTY VLT_LEFTOVERS_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY VLT_LEFTOVERS_SCHEDULED TRUE)
    cmake_language(DEFER CALL vlt_require_leftovers_check)
  endif()
endfunction()

function(vlt_require_leftovers_check)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests suite_leftovers)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED vlt_suite)
  endif()
endfunction()

function(vlt_add_test)
  cmake_parse_arguments(T "DBUS;XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;DEPENDS;INCLUDES;LABELS" ${ARGN})
  if(NOT VLT_BUILD_TESTS)
    return()
  endif()
  set(sources)
  foreach(src ${T_SOURCES})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "${T_NAME}: missing ${src}")
    endif()
    cmake_path(NORMAL_PATH src)
    list(APPEND sources ${src})
  endforeach()

  # The file that holds the test's QTEST_*MAIN; the function it defines is
  # named for the test class, so that the group's program can call it.
  set(main_file)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$")
      file(STRINGS ${src} mains REGEX "^QTEST_[A-Z_]*MAIN\\(")
      if(mains)
        list(APPEND main_file ${src})
      endif()
    endif()
  endforeach()
  list(LENGTH main_file main_count)
  if(NOT main_count EQUAL 1)
    message(FATAL_ERROR "${T_NAME}: needs exactly one source with a QTEST_*MAIN line, found ${main_count}")
  endif()
  file(STRINGS ${main_file} main_line REGEX "^QTEST_[A-Z_]*MAIN\\(")
  if(NOT main_line MATCHES "^QTEST_[A-Z_]*MAIN\\(([A-Za-z_][A-Za-z0-9_]*)\\)")
    message(FATAL_ERROR "${T_NAME}: the QTEST_*MAIN line of ${main_file} must name one test class")
  endif()
  set_property(GLOBAL PROPERTY VLT_TEST_${T_NAME}_CLASS ${CMAKE_MATCH_1})

  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(rel MATCHES "^((.*/)?tests)(/|$)")
    set(group_dir ${CMAKE_MATCH_1})
  else()
    set(group_dir ${rel})
  endif()
  string(REGEX REPLACE "^src/" "" group ${group_dir})
  string(REGEX REPLACE "/?tests$" "" group ${group})
  # Below the top "tests" folder its sub-folders name the programs (tests/e2e: e2e_tests).
  if(group STREQUAL "" AND rel MATCHES "^tests/([^/]+)")
    set(group ${CMAKE_MATCH_1})
  endif()
  string(REPLACE "/" "_" group "${group}")
  set(group ${group}_tests)

  get_property(groups GLOBAL PROPERTY VLT_TEST_GROUPS)
  if(NOT group IN_LIST groups)
    set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUPS ${group})
  endif()
  set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUP_${group}_TESTS ${T_NAME})
  set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUP_${group}_SOURCES ${sources})
  set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUP_${group}_LIBS ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUP_${group}_DEPENDS ${T_DEPENDS})
  foreach(dir ${T_INCLUDES})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY VLT_TEST_GROUP_${group}_INCLUDES ${dir})
  endforeach()
  set_property(GLOBAL PROPERTY VLT_TEST_${T_NAME}_MAIN ${main_file})
  get_property(scheduled GLOBAL PROPERTY VLT_TEST_GROUPS_SCHEDULED)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY VLT_TEST_GROUPS_SCHEDULED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vlt_make_test_groups)
  endif()

  set(platform offscreen)
  if(T_DBUS)
    find_program(VLT_DBUS_RUN_SESSION dbus-run-session REQUIRED)
    add_test(NAME ${T_NAME} COMMAND ${VLT_DBUS_RUN_SESSION} --config-file=${VLT_TEST_BUS_CONFIG} --
      $<TARGET_FILE:${group}> ${T_NAME})
  elseif(T_XVFB)
    find_program(VLT_XVFB_RUN xvfb-run REQUIRED)
    set(platform xcb)
    # -noreset: a server resetting after its last client refuses the next.
    add_test(NAME ${T_NAME} COMMAND ${VLT_XVFB_RUN} -a -s "-screen 0 1600x1000x24 -noreset"
      $<TARGET_FILE:${group}> ${T_NAME})
  else()
    add_test(NAME ${T_NAME} COMMAND ${group} ${T_NAME})
  endif()
  vlt_leftovers_checked()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Sanitized programs run several times slower; the bound is for a hang.
  # VLT_TEST_SLOWDOWN tells a test whose own waits are for a whole workload.
  set(slowdown 1)
  if(VLT_SANITIZE)
    set(slowdown 3)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${slowdown}")
  # A test function's own bound, where a test sets one, scales the same way.
  set(env "")
  foreach(entry IN LISTS T_ENV)
    if(entry MATCHES "^QTEST_FUNCTION_TIMEOUT=([0-9]+)$")
      math(EXPR scaled "${CMAKE_MATCH_1} * ${slowdown}")
      set(entry "QTEST_FUNCTION_TIMEOUT=${scaled}")
    endif()
    list(APPEND env "${entry}")
  endforeach()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};VLT_BIN_DIR=${CMAKE_BINARY_DIR}/bin;VLT_TEST_SLOWDOWN=${slowdown};${VLT_TEST_SANITIZER_ENV};${env}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Called once every folder is read: one program for each group of tests.
function(vlt_make_test_groups)
  # QTEST_*MAIN defines a function named for the test class instead of main(),
  # so that the tests of a group can share one program and one unity batch.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testgroups/vlttestmain.h CONTENT [=[
// Generated: the tests of a group share one program, whose main() runs one.
#pragma once
#include <QtTest/qtest.h>
#undef QTEST_MAIN_WRAPPER
#define QTEST_MAIN_WRAPPER(TestObject, ...) \
int vlt_test_main_##TestObject(int argc, char *argv[]) \
{ \
    TESTLIB_SELFCOVERAGE_START(#TestObject) \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>(); \
    __VA_ARGS__ \
    TestObject tc; \
    QTEST_SET_MAIN_SOURCE_PATH \
    return QTest::qExec(&tc, argc, argv); \
}
]=])
  get_property(groups GLOBAL PROPERTY VLT_TEST_GROUPS)
  foreach(group ${groups})
    get_property(tests GLOBAL PROPERTY VLT_TEST_GROUP_${group}_TESTS)
    get_property(sources GLOBAL PROPERTY VLT_TEST_GROUP_${group}_SOURCES)
    get_property(libs GLOBAL PROPERTY VLT_TEST_GROUP_${group}_LIBS)
    get_property(deps GLOBAL PROPERTY VLT_TEST_GROUP_${group}_DEPENDS)
    get_property(includes GLOBAL PROPERTY VLT_TEST_GROUP_${group}_INCLUDES)
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES libs)

    set(declarations)
    set(entries)
    foreach(test ${tests})
      get_property(test_class GLOBAL PROPERTY VLT_TEST_${test}_CLASS)
      string(APPEND declarations "int vlt_test_main_${test_class}(int argc, char** argv);\n")
      string(APPEND entries "    {\"${test}\", &vlt_test_main_${test_class}},\n")
    endforeach()
    set(runner ${CMAKE_BINARY_DIR}/testgroups/${group}_main.cpp)
    file(CONFIGURE OUTPUT ${runner} @ONLY CONTENT [=[
// Generated: runs the test its first argument names.
#include <cstdio>
#include <cstring>

@declarations@
namespace {
struct Entry
{
    const char* name;
    int (*run)(int, char**);
};
const Entry entries[] = {
@entries@};
}

int main(int argc, char** argv)
{
    if (argc >= 2) {
        for (const Entry& entry : entries) {
            if (std::strcmp(argv[1], entry.name) == 0) {
                argv[1] = argv[0];
                return entry.run(argc - 1, argv + 1);
            }
        }
        std::fprintf(stderr, "no test named %s here\n", argv[1]);
    }
    std::fprintf(stderr, "usage: %s TEST [test options]; tests:\n", argv[0]);
    for (const Entry& entry : entries)
        std::fprintf(stderr, "  %s\n", entry.name);
    return 2;
}
]=])
    add_executable(${group} ${runner} ${sources})
    # Every test program links the same Qt modules, so that all compile with
    # the same Qt macros and share one precompiled header (qtest.h reads them:
    # QTEST_MAIN makes a QApplication in every program).
    target_link_libraries(${group} PRIVATE Qt6::Test Qt6::Widgets Qt6::Network ${libs})
    if(VLT_TEST_OPTIMIZATION)
      # After the configuration's flag, so it wins; the shared header is made
      # by a test program, with the same flag.
      target_compile_options(${group} PRIVATE ${VLT_TEST_OPTIMIZATION})
    endif()
    # Every test file sees the renamed QTEST_*MAIN first, through the shared
    # precompiled header; the runner keeps the real main(), includes no Qt
    # and stays out of the batches.
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
      target_compile_options(${group} PRIVATE -include ${CMAKE_BINARY_DIR}/testgroups/vlttestmain.h)
    elseif(NOT vlt_test_pch_donor)
      set(vlt_test_pch_donor ${group})
      target_precompile_headers(${group} PRIVATE ${CMAKE_BINARY_DIR}/testgroups/vlttestmain.h ${VLT_QT_PCH_HEADERS})
    else()
      target_precompile_headers(${group} REUSE_FROM ${vlt_test_pch_donor})
    endif()
    set_source_files_properties(${runner} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
    set_target_properties(${group} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(deps)
      add_dependencies(${group} ${deps})
    endif()
    foreach(shim vlttsanshim vltasanshim)
      if(TARGET ${shim})
        add_dependencies(${group} ${shim})
      endif()
    endforeach()
    if(includes)
      target_include_directories(${group} PRIVATE ${includes})
    endif()
  endforeach()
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
