# One place for the warnings every target of the project is built with.
# Warnings fail the build in the presets and in CI; a plain CMake build (a packager's, with its own
# compiler and flags) reports them without failing.
option(CALDRINE_WERROR "Treat compiler warnings as errors" OFF)

add_library(caldrine_strict INTERFACE)
target_compile_features(caldrine_strict INTERFACE cxx_std_20)
# Clang's -Wconversion also takes in -Wsign-conversion, which GCC leaves out for C++; the code is kept clean
# under GCC's set.
target_compile_options(caldrine_strict INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Wshadow -Wconversion
    $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion> $<$<BOOL:${CALDRINE_WERROR}>:-Werror>)

# Qt code additionally refuses implicit ASCII casts and context-less connects.
add_library(caldrine_strict_qt INTERFACE)
target_link_libraries(caldrine_strict_qt INTERFACE caldrine_strict)
target_compile_definitions(caldrine_strict_qt INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
