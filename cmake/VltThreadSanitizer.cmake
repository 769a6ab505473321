# A ThreadSanitizer build: every test runs with the clone shim of
# scripts/sanitizers/vforkasfork.c preloaded, since Qt's vfork-style start of
# a child process breaks this sanitizer's view of the parent.
add_library(vltvforkasfork SHARED ${CMAKE_SOURCE_DIR}/scripts/sanitizers/vforkasfork.c)
# Preloaded into uninstrumented programs too (Xvfb, sh): it takes no sanitizer.
target_compile_options(vltvforkasfork PRIVATE -fno-sanitize=all)
target_link_options(vltvforkasfork PRIVATE -fno-sanitize=all)
target_link_libraries(vltvforkasfork PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(vltvforkasfork PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VLT_TEST_SANITIZER_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/bin/libvltvforkasfork.so")
