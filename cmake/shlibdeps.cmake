# A Debian package's Depends computed from its programs, as dpkg-shlibdeps
# computes it, for a cross build, where dpkg-shlibdeps cannot: Debian's cross
# libraries (libc6-arm64-cross and the rest) carry only shlibs files, which
# name the architecture's packages at their newest version. Each library the
# programs need (objdump -p's NEEDED) is mapped to its package by those shlibs
# files, and the version to the oldest that has every version node the
# programs take from it (objdump -p's Version References), as the build
# machine's symbols files of the same packages date the nodes (a node's
# symbols are the same on every architecture). A node they do not date takes
# the shlibs file's version.
#
#   shlibdeps_depends(OUT var OBJDUMP objdump ARCH arm64 PROGRAMS program...)
#
# or as a script, printing the Depends (tests/cli/test_packaging.py holds it
# to dpkg-shlibdeps on the build machine's own programs):
#
#   cmake -DOBJDUMP=objdump -DARCH=amd64 "-DPROGRAMS=build/mulwalk;build/rootmod" -P cmake/shlibdeps.cmake

cmake_policy(VERSION 3.25)
set(shlibdeps_info /var/lib/dpkg/info)

function(shlibdeps_depends)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUT;OBJDUMP;ARCH" "PROGRAMS")
  # The shlibs files for the architecture: the cross packages' own, or the
  # packages of that architecture (multiarch).
  file(GLOB shlibs_files ${shlibdeps_info}/*-${arg_ARCH}-cross.shlibs ${shlibdeps_info}/*:${arg_ARCH}.shlibs)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(host STREQUAL arg_ARCH)
    file(GLOB native ${shlibdeps_info}/*.shlibs)
    list(APPEND shlibs_files ${native})
  endif()
  set(packages)
  foreach(program IN LISTS arg_PROGRAMS)
    execute_process(COMMAND ${arg_OBJDUMP} -p ${program} OUTPUT_VARIABLE report RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "shlibdeps: ${arg_OBJDUMP} -p ${program} failed")
    endif()
    string(REPLACE ";" "," report "${report}")
    string(REPLACE "\n" ";" report "${report}")
    set(library "")
    foreach(line IN LISTS report)
      if(line MATCHES "^  NEEDED +([^ ]+)$")
        list(APPEND needed_${program} ${CMAKE_MATCH_1})
      elseif(line MATCHES "^  required from ([^:]+):$")
        set(library ${CMAKE_MATCH_1})
      elseif(library AND line MATCHES "^    0x[0-9a-f]+ 0x[0-9a-f]+ [0-9]+ ([^ ]+)$")
        list(APPEND nodes_${library} ${CMAKE_MATCH_1})
      elseif(NOT line MATCHES "^    ")
        set(library "")
      endif()
    endforeach()
    foreach(soname IN LISTS needed_${program})
      # libc.so.6 is "libc 6" in a shlibs file.
      if(NOT soname MATCHES "^(.+)\\.so\\.(.+)$")
        message(FATAL_ERROR "shlibdeps: ${soname} is no soname")
      endif()
      set(entry "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
      string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" entry "${entry}")
      set(package "")
      foreach(file IN LISTS shlibs_files)
        file(STRINGS ${file} lines REGEX "^${entry}")
        if(lines MATCHES "^[^ ]+ [^ ]+ ([^ :,]+)(:[a-z0-9]+)?( \\(>= ([^)]+)\\))?")
          set(package ${CMAKE_MATCH_1})
          set(floor "${CMAKE_MATCH_4}")
          break()
        endif()
      endforeach()
      if(package STREQUAL "")
        message(FATAL_ERROR "shlibdeps: no package of ${arg_ARCH} has ${soname} (no shlibs file names it)")
      endif()
      # The version that dates the newest node the programs take from it.
      set(symbols ${shlibdeps_info}/${package}:${host}.symbols)
      if(NOT EXISTS ${symbols})
        set(symbols ${shlibdeps_info}/${package}.symbols)
      endif()
      set(version "")
      foreach(node IN LISTS nodes_${soname})
        set(dated "")
        if(EXISTS ${symbols})
          file(STRINGS ${symbols} lines REGEX "^ ${node}@${node} ")
          if(lines MATCHES "^ [^ ]+ ([^ ]+)")
            set(dated ${CMAKE_MATCH_1})
          endif()
        endif()
        if(dated STREQUAL "")
          set(dated "${floor}")
        endif()
        if(NOT dated STREQUAL "" AND (version STREQUAL "" OR dated VERSION_GREATER version))
          set(version ${dated})
        endif()
      endforeach()
      if(NOT package IN_LIST packages)
        list(APPEND packages ${package})
        set(version_${package} "")
      endif()
      if(NOT version STREQUAL "" AND (version_${package} STREQUAL "" OR version VERSION_GREATER version_${package}))
        set(version_${package} ${version})
      endif()
    endforeach()
  endforeach()
  list(SORT packages)
  set(depends)
  foreach(package IN LISTS packages)
    if(version_${package} STREQUAL "")
      list(APPEND depends "${package}")
    else()
      list(APPEND depends "${package} (>= ${version_${package}})")
    endif()
  endforeach()
  string(REPLACE ";" ", " depends "${depends}")
  set(${arg_OUT} "${depends}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  shlibdeps_depends(OUT depends OBJDUMP ${OBJDUMP} ARCH ${ARCH} PROGRAMS ${PROGRAMS})
  message("${depends}")
endif()
