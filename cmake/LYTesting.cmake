# ly_add_qtest(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>])
#
# One Qt Test executable per component. Every test runs headless, in the
# Shanghai time zone, with APPDATA pointed at a folder of its own that the
# test kit empties when the executable starts.
set(LY_TEST_ENVIRONMENT
    QT_QPA_PLATFORM=offscreen
    QT_QUICK_BACKEND=software
    QTWEBENGINE_DISABLE_SANDBOX=1
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
    TZ=Asia/Shanghai
    LC_ALL=C.UTF-8
    QT_LOGGING_RULES=qt.qpa.*=false)

function(ly_add_qtest name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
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
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${LY_TEST_ENVIRONMENT};APPDATA=${appdata};LY_TEST_APPDATA=${appdata}"
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT})
endfunction()

# ly_add_codec_tools(<Platform> <core target>): the tools of a platform's
# chat codec, from fuzz_<Platform>Codec.cpp and bench_<Platform>Codec.cpp in
# the calling folder. Neither is a test.
#   fuzz_<Platform>Codec   a libFuzzer entry point, with clang only; the
#                          core's sources are compiled in again so that they
#                          carry the coverage instrumentation
#   bench_<Platform>Codec  Google Benchmark throughput, when it is installed
function(ly_add_codec_tools platform core)
    if(CMAKE_CXX_COMPILER_ID MATCHES Clang)
        set(fuzz fuzz_${platform}Codec)
        get_target_property(core_sources ${core} SOURCES)
        get_target_property(core_dir ${core} SOURCE_DIR)
        list(TRANSFORM core_sources PREPEND ${core_dir}/)
        add_executable(${fuzz} ${fuzz}.cpp ${core_sources})
        target_include_directories(${fuzz} PRIVATE ${core_dir} ${CMAKE_SOURCE_DIR}/tests/support)
        target_compile_options(${fuzz} PRIVATE -fsanitize=fuzzer,address)
        target_link_options(${fuzz} PRIVATE -fsanitize=fuzzer,address)
        target_link_libraries(${fuzz} PRIVATE LYLivePlatform)
    endif()
    if(LY_BUILD_BENCHMARKS)
        find_package(benchmark QUIET)
        if(benchmark_FOUND)
            add_executable(bench_${platform}Codec bench_${platform}Codec.cpp)
            target_link_libraries(bench_${platform}Codec PRIVATE ${core} LYTestKit benchmark::benchmark)
        endif()
    endif()
endfunction()
