# ly_add_qtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>]
#              [FUNCTION_TIMEOUT <s>] [SANITIZED_TIMEOUT <s>] [SANITIZED_FUNCTION_TIMEOUT <s>])
#
# FUNCTION_TIMEOUT is Qt Test's own for one test function, all its rows
# together (QTEST_FUNCTION_TIMEOUT); the SANITIZED ones take the place of
# TIMEOUT and FUNCTION_TIMEOUT under the sanitizers.
#
# One Qt Test executable per component. Every test runs headless, in the
# Shanghai time zone, with APPDATA pointed at a folder of its own that the
# test kit empties when the executable starts; the registry store's file
# lies in that folder too, so no test reaches the user's.
set(LY_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen
    QT_QUICK_BACKEND=software
    QTWEBENGINE_DISABLE_SANDBOX=1
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
    TZ=Asia/Shanghai
    LC_ALL=C.UTF-8
    QT_LOGGING_RULES=qt.qpa.*=false)

# Under the sanitizers: leaks inside system libraries are not ours to fix
# (the suppressions list them); any other finding fails the test, with a
# stack to read.
set(LY_LEAK_OPTIONS suppressions=${CMAKE_SOURCE_DIR}/cmake/LYLeakSuppressions.txt:print_suppressions=0)
if(LY_SANITIZE MATCHES "undefined")
    list(APPEND LY_TEST_ENVIRONMENT UBSAN_OPTIONS=print_stacktrace=1)
endif()

function(ly_add_qtest name)
    cmake_parse_arguments(T "" "TIMEOUT;FUNCTION_TIMEOUT;SANITIZED_TIMEOUT;SANITIZED_FUNCTION_TIMEOUT"
                          "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE LYTestKit Qt5::Test ${T_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set(appdata ${CMAKE_BINARY_DIR}/test-appdata/${name})
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set(environment "${LY_TEST_ENVIRONMENT}")
    # In a process with the web engine's threads the leak checker's scan of
    # thread-local storage now and then faults at exit on a range that is
    # no memory at all ("Tracer caught signal 11"), failing a test that
    # passed. There it does not take thread-local storage as roots: a block
    # held only from there is reported as a leak, so nothing is missed; the
    # C library's own blocks held that way are in the suppressions.
    if(LY_SANITIZE MATCHES "address")
        if("web" IN_LIST T_LABELS)
            list(APPEND environment "LSAN_OPTIONS=${LY_LEAK_OPTIONS}:use_tls=0")
        else()
            list(APPEND environment "LSAN_OPTIONS=${LY_LEAK_OPTIONS}")
        endif()
    endif()
    if(LY_SANITIZE AND T_SANITIZED_TIMEOUT)
        set(T_TIMEOUT ${T_SANITIZED_TIMEOUT})
    endif()
    if(LY_SANITIZE AND T_SANITIZED_FUNCTION_TIMEOUT)
        set(T_FUNCTION_TIMEOUT ${T_SANITIZED_FUNCTION_TIMEOUT})
    endif()
    if(T_FUNCTION_TIMEOUT)
        math(EXPR ms "${T_FUNCTION_TIMEOUT} * 1000")
        list(APPEND environment QTEST_FUNCTION_TIMEOUT=${ms})
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${environment};APPDATA=${appdata};LY_TEST_APPDATA=${appdata};DEVERUV_REGISTRY=${appdata}/registry.ini"
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT})
endfunction()

# ly_add_codec_fuzz(<name> <core library>): the libFuzzer entry point
# <name>.cpp of a chat codec. libFuzzer comes with clang only, so elsewhere
# this adds nothing. The core library's sources are compiled in again, so that
# they carry the coverage instrumentation.
function(ly_add_codec_fuzz name core)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES Clang)
        return()
    endif()
    get_target_property(core_sources ${core} SOURCES)
    get_target_property(core_dir ${core} SOURCE_DIR)
    set(sources)
    foreach(source ${core_sources})
        if(NOT IS_ABSOLUTE ${source})
            set(source ${core_dir}/${source})
        endif()
        list(APPEND sources ${source})
    endforeach()
    add_executable(${name} ${name}.cpp ${sources})
    target_include_directories(${name} PRIVATE ${core_dir}
        $<TARGET_PROPERTY:${core},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(${name} PRIVATE LYLivePlatform $<TARGET_PROPERTY:${core},LINK_LIBRARIES>)
endfunction()

# ly_add_codec_benchmark(<name> <libraries...>): the Google Benchmark program
# <name>.cpp, run by hand, not a test; nothing when benchmarks are off or the
# library is missing.
function(ly_add_codec_benchmark name)
    if(NOT LY_BUILD_BENCHMARKS)
        return()
    endif()
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
        add_executable(${name} ${name}.cpp)
        target_link_libraries(${name} PRIVATE ${ARGN} LYTestKit benchmark::benchmark)
    endif()
endfunction()
