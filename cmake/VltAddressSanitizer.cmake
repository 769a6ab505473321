# An AddressSanitizer build: every test runs with scripts/sanitizers/asanshim.c
# preloaded, which keeps Mesa's driver mapped until the leak check at exit.
include(VltSanitizerShim)
vlt_add_sanitizer_shim(vltasanshim asanshim)
