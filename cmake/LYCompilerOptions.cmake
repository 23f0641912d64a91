# Warnings and sanitizers for every target of this tree.
#
# LY_WARNINGS_AS_ERRORS   turns the warnings into errors; off by default so
#                         that a newer compiler's new warning cannot break a
#                         build that worked.
# LY_SANITIZE             a list for -fsanitize=, e.g. "address,undefined";
#                         empty for the normal build. Undefined behaviour
#                         aborts, so a test that hits it fails.

option(LY_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
set(LY_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined")

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Wall -Wextra)
    if(LY_WARNINGS_AS_ERRORS)
        add_compile_options(-Werror)
    endif()
endif()

if(LY_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "LY_SANITIZE needs GCC or Clang")
    endif()
    set(ly_sanitize_flags -fsanitize=${LY_SANITIZE} -fno-omit-frame-pointer)
    if(LY_SANITIZE MATCHES "undefined")
        list(APPEND ly_sanitize_flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${ly_sanitize_flags})
    add_link_options(${ly_sanitize_flags})
    unset(ly_sanitize_flags)
endif()
