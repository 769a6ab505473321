# The sanitized builds' test shim: scripts/sanitizers/<NAME>.c, built as
# lib<TARGET>.so and preloaded into every test.
# Preloaded into uninstrumented programs too (Xvfb, sh): it takes no sanitizer.
function(vlt_add_sanitizer_shim TARGET NAME)
  add_library(${TARGET} SHARED ${CMAKE_SOURCE_DIR}/scripts/sanitizers/${NAME}.c)
  target_compile_options(${TARGET} PRIVATE -fno-sanitize=all)
  target_link_options(${TARGET} PRIVATE -fno-sanitize=all)
  target_link_libraries(${TARGET} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(${TARGET} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(VLT_TEST_SANITIZER_ENV "LD_PRELOAD=${CMAKE_BINARY_DIR}/bin/lib${TARGET}.so" PARENT_SCOPE)
endfunction()
