# Hardened binaries: the flags Debian's dpkg-buildflags gives with
# hardening=+all, and stack clash protection, which its newer releases add,
# since the programs parse what comes from the keyboard, the command line and
# the terminal. Not -fcf-protection: Debian 12's C start files (crti.o) are
# not marked for it, so no program linked with them can be.
# hardening-check holds the packaged programs to them (tests/cli/test_install.py).
# The sanitizers and libFuzzer bring checks of their own, and the page's
# WebAssembly has no such flags.
if(EMSCRIPTEN OR SANITIZE OR BUILD_FUZZERS)
  set(hardening_default OFF)
else()
  set(hardening_default ON)
endif()
option(HARDENING "Stack protector, _FORTIFY_SOURCE=2, stack clash protection, PIE, full RELRO" ${hardening_default})

if(HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection)
  # Fortified functions need the optimiser: a Debug build leaves them out
  # rather than meet glibc's warning. Flags that set the level already (a
  # distribution's -D_FORTIFY_SOURCE=3), or a compiler that sets it itself,
  # keep theirs: defined twice, it is redefined in every source.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}" MATCHES "_FORTIFY_SOURCE")
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -O2)
    check_cxx_source_compiles("#include <cstdio>
#ifndef _FORTIFY_SOURCE
#error not fortified
#endif
int main() { return 0; }" COMPILER_SETS_FORTIFY_SOURCE)
    unset(CMAKE_REQUIRED_FLAGS)
    if(NOT COMPILER_SETS_FORTIFY_SOURCE)
      add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
