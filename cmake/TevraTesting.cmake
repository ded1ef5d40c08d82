# Registers a test program with CTest.
#
#   tevra_add_test(<target> PORT_BASE <port> [ARGS ...] [ENVIRONMENT ...])
#
# Every test program runs in its own binary directory with its own home,
# settings and cache directories, and in the Europe/Vienna time zone, so that
# "ctest -j" never shares files between programs and expected local times do
# not depend on the machine. PORT_BASE is the first of the 100 TCP ports that
# the program may use (TEVRA_TEST_PORT_BASE); no two programs share a range.
set_property(GLOBAL PROPERTY TEVRA_TEST_PORT_BASES "")

function(tevra_add_test target)
    cmake_parse_arguments(TEST "" "PORT_BASE;NAME" "ARGS;ENVIRONMENT" ${ARGN})
    if(NOT TEST_NAME)
        set(TEST_NAME ${target})
    endif()
    if(NOT TEST_PORT_BASE)
        message(FATAL_ERROR "tevra_add_test(${TEST_NAME}): PORT_BASE is required")
    endif()
    get_property(usedBases GLOBAL PROPERTY TEVRA_TEST_PORT_BASES)
    foreach(used IN LISTS usedBases)
        math(EXPR distance "${TEST_PORT_BASE} - ${used}")
        if(distance GREATER -100 AND distance LESS 100)
            message(FATAL_ERROR "tevra_add_test(${TEST_NAME}): port range ${TEST_PORT_BASE} overlaps ${used}")
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY TEVRA_TEST_PORT_BASES ${TEST_PORT_BASE})

    set(dataDir ${CMAKE_BINARY_DIR}/test-data/${TEST_NAME})
    add_test(NAME ${TEST_NAME} COMMAND ${target} ${TEST_ARGS}
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>)
    set_tests_properties(${TEST_NAME} PROPERTIES
        TIMEOUT 900
        ENVIRONMENT "TZ=Europe/Vienna;LC_ALL=C.UTF-8;TEVRA_TEST_PORT_BASE=${TEST_PORT_BASE};HOME=${dataDir}/home;XDG_CONFIG_HOME=${dataDir}/home/.config;XDG_DATA_HOME=${dataDir}/home/.local/share;XDG_CACHE_HOME=${dataDir}/home/.cache;TEVRA_DEFAULT_CONFIG_PATH=${dataDir}/config;QT_QPA_PLATFORM=offscreen;${TEVRA_SANITIZER_TEST_ENVIRONMENT};${TEST_ENVIRONMENT}")
endfunction()
