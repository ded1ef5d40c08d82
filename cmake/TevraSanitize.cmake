# TEVRA_SANITIZE builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer. Use a build directory of its own: the
# instrumented objects must not mix with plain ones.
option(TEVRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TEVRA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # A test program stops at its first undefined-behaviour report, so a report
    # fails the test; run a program by hand with halt_on_error=0 to see them all.
    set(TEVRA_SANITIZER_TEST_ENVIRONMENT
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1")
endif()
