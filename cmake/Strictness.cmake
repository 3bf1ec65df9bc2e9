# One place for the warnings every target of the project is built with.
add_library(caldrine_strict INTERFACE)
target_compile_features(caldrine_strict INTERFACE cxx_std_20)
target_compile_options(caldrine_strict INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor -Werror)

# Qt code additionally refuses implicit ASCII casts and context-less connects.
add_library(caldrine_strict_qt INTERFACE)
target_link_libraries(caldrine_strict_qt INTERFACE caldrine_strict)
target_compile_definitions(caldrine_strict_qt INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)
