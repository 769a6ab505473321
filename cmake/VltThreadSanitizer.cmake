# A ThreadSanitizer build: every test runs with scripts/sanitizers/tsanshim.c
# preloaded, which tells the sanitizer what Qt (not built with it) does unseen:
# its vfork-style start of a child process, its own locks and the events our
# code posts to objects of other threads.
include(VltSanitizerShim)
vlt_add_sanitizer_shim(vlttsanshim tsanshim)
