# Installing and the Debian package (`cpack -G DEB`): both programs, their
# manual pages compressed, their bash and zsh completions, and in /usr/share/doc/numtheory-console/ the
# machine-readable copyright file and the changelog, as Debian's policy puts
# them; lintian finds nothing to report on the package (tests/cli/test_install.py).

set(PACKAGE_MAINTAINER "numtheory-console maintainers <maintainers@localhost>" CACHE STRING
    "The Maintainer of the Debian package and of its changelog entry: a packager's name and address")

# The runtime: for the install build the programs link everything in, the
# C++ runtime and the C library, as static PIEs on Linux: a short run then
# spends no time in the dynamic loader (bench/startup.sh), and packed
# relative relocations keep what the start has to apply small. (The offset
# of a run-time error comes from dl_iterate_phdr, which knows a static
# program too.) Elsewhere the C++ runtime alone is linked in. Debian's
# policy asks a package to use the archive's shared libraries instead, so
# that their fixes reach the programs: scripts/release.sh packs with this OFF.
if(EMSCRIPTEN OR SANITIZE OR BUILD_FUZZERS)
  set(static_runtime_default OFF)
else()
  set(static_runtime_default ON)
endif()
option(STATIC_CXX_RUNTIME "Link the runtime into the programs: all of it as a static PIE on Linux, else libstdc++ and libgcc"
       ${static_runtime_default})
include(CheckLinkerFlag)
check_linker_flag(CXX -Wl,-z,pack-relative-relocs PACK_RELATIVE_RELOCS_AVAILABLE)
set(static_pie OFF)
if(STATIC_CXX_RUNTIME AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_POSITION_INDEPENDENT_CODE)
  set(static_pie ON)
endif()
foreach(program IN ITEMS mulwalk rootmod)
  if(static_pie)
    # -static-pie in place of the -pie that the position-independent build
    # would add after it (and so win), and the relocations as DT_RELR, which
    # the static start applies (glibc 2.36 on). The libraries are compiled
    # position-independent already.
    set_property(TARGET ${program} PROPERTY POSITION_INDEPENDENT_CODE)
    target_compile_options(${program} PRIVATE -fPIE)
    target_link_options(${program} PRIVATE -static-pie)
    if(PACK_RELATIVE_RELOCS_AVAILABLE)
      target_link_options(${program} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  elseif(STATIC_CXX_RUNTIME)
    target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endforeach()

set(package_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/numtheory-console)
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
# The source package's files (debian/) are the package's here too: its
# copyright file; its changelog, signed by PACKAGE_MAINTAINER, who packs
# this one; its description.
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright ${packaging_dir}/copyright COPYONLY)
file(READ ${PROJECT_SOURCE_DIR}/debian/changelog changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/debian/changelog
             ${PROJECT_SOURCE_DIR}/debian/control)
string(REGEX REPLACE "\n -- [^\n]*>  " "\n -- ${PACKAGE_MAINTAINER}  " changelog "${changelog}")
texts_write(${packaging_dir}/changelog "${changelog}")
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control control)
set(description_summary "")
set(description "")
foreach(line IN LISTS control)
  if(line MATCHES "^Description: (.*)$")
    set(description_summary "${CMAKE_MATCH_1}")
  elseif(description_summary AND line MATCHES "^ \\.$")
    string(APPEND description ".\n")
  elseif(description_summary AND line MATCHES "^ (.*)$")
    string(APPEND description "${CMAKE_MATCH_1}\n")
  elseif(description_summary)
    break()
  endif()
endforeach()
string(STRIP "${description}" description)

# gzip -n -9: no name or time in the header, so that the same sources give
# the same bytes, at the compression lintian asks for.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(source IN ITEMS ${TEXTS_DIR}/mulwalk.1 ${TEXTS_DIR}/rootmod.1 ${packaging_dir}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${packaging_dir}/${name}.gz
                     COMMAND ${GZIP} -n -9 -c ${source} > ${packaging_dir}/${name}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${packaging_dir}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

install(TARGETS mulwalk rootmod RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging_dir}/mulwalk.1.gz ${packaging_dir}/rootmod.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packaging_dir}/copyright ${packaging_dir}/changelog.gz DESTINATION ${package_doc_dir})
# The shell completions, where bash-completion looks for them by the
# program's name, and where Debian's zsh looks for a package's (on fpath
# under /usr; a /usr/local install on Debian would take share/zsh/site-functions).
set(ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions CACHE STRING
    "Where the zsh completions go, under the prefix")
foreach(program mulwalk rootmod)
  install(FILES ${TEXTS_DIR}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME ${program})
  install(FILES ${TEXTS_DIR}/_${program} DESTINATION ${ZSH_COMPLETION_DIR})
endforeach()

set(CPACK_PACKAGE_NAME numtheory-console)
set(CPACK_PACKAGE_VENDOR "The mulwalk and rootmod authors")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${description_summary}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped programs. Their debug information goes into the release beside
# the packages, by build ID (scripts/release.sh); the source package's build
# (debian/) makes a -dbgsym package of it, as Debian's own builds do.
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps reads the dependencies off the programs, but only for the
# build machine's own architecture; a cross build computes them the same way
# at packing time, from the programs and the packages' symbols
# (cmake/shlibdeps.cmake). Static PIEs need nothing from the archive.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
if(static_pie)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
elseif(DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
elseif(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(CPACK_PROJECT_CONFIG_FILE ${packaging_dir}/depends.cmake)
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [==[
# At packing time, once the programs are built: their Depends.
if(CPACK_GENERATOR STREQUAL "DEB")
  include([[@PROJECT_SOURCE_DIR@/cmake/shlibdeps.cmake]])
  shlibdeps_depends(OUT CPACK_DEBIAN_PACKAGE_DEPENDS OBJDUMP [[@CMAKE_OBJDUMP@]] ARCH @CPACK_DEBIAN_PACKAGE_ARCHITECTURE@
                    PROGRAMS [[@CMAKE_BINARY_DIR@/mulwalk]] [[@CMAKE_BINARY_DIR@/rootmod]])
endif()
]==] @ONLY)
elseif(NOT EMSCRIPTEN)
  message(WARNING "No dpkg-shlibdeps, and a cross build for ${CMAKE_SYSTEM_PROCESSOR}: the Debian "
                  "package's Depends are left out")
endif()
include(CPack)
