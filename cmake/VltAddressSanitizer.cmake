# An AddressSanitizer build: every test runs with scripts/sanitizers/asanshim.c
# preloaded, which keeps Mesa's driver mapped until the leak check at exit.
add_library(vltasanshim SHARED ${CMAKE_SOURCE_DIR}/scripts/sanitizers/asanshim.c)
# Preloaded into uninstrumented programs too (Xvfb, sh): it takes no sanitizer.
target_compile_options(vltasanshim PRIVATE -fno-sanitize=all)
target_link_options(vltasanshim PRIVATE -fno-sanitize=all)
target_link_libraries(vltasanshim PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(vltasanshim PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VLT_TEST_SANITIZER_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/bin/libvltasanshim.so")
