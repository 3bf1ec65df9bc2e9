# Sourced: the distribution's compiler and linker flags (dpkg-buildflags) in CFLAGS, CXXFLAGS and LDFLAGS,
# where CMake reads them when it first configures a tree.
eval "$(dpkg-buildflags --export=sh)"
# CMake takes no CPPFLAGS; the preprocessor flags (_FORTIFY_SOURCE and the like) go with the compiler's.
export CFLAGS="${CPPFLAGS:-} $CFLAGS" CXXFLAGS="${CPPFLAGS:-} $CXXFLAGS"
