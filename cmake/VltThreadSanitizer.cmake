# A ThreadSanitizer build: every test runs with scripts/sanitizers/tsanshim.c
# preloaded, which tells the sanitizer what Qt (not built with it) does unseen:
# its vfork-style start of a child process, its own locks and the events our
# code posts to objects of other threads.
add_library(vlttsanshim SHARED ${CMAKE_SOURCE_DIR}/scripts/sanitizers/tsanshim.c)
# Preloaded into uninstrumented programs too (Xvfb, sh): it takes no sanitizer.
target_compile_options(vlttsanshim PRIVATE -fno-sanitize=all)
target_link_options(vlttsanshim PRIVATE -fno-sanitize=all)
target_link_libraries(vlttsanshim PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(vlttsanshim PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VLT_TEST_SANITIZER_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/bin/libvlttsanshim.so")
