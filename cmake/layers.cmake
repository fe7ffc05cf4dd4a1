# The layers: the table (cmake/layers.txt) is the link lines. Each library
# and program of the project, once defined, takes its links from its row:
#
#   layers_link(target)
#
# (the table being LAYERS_TABLE) links target to every row its row names (PUBLIC for a library, whose
# headers include theirs; PRIVATE for a program). A name that is no row is a
# system library, which the row allows and the folder that needs it links
# (the platform links dladdr's library where the platform has one).
#
# The layers' check: every target of the project's folders has a row in the
# table (cmake/layers.txt), compiles only sources its row names and links only
# what that row allows; anything else stops the configuration. Targets of the
# folders given after OUTSIDE (the tests, the benchmarks) stand above every
# layer and are not checked. The table's paths are relative to ROOT (the
# project's top folder unless given).
#
#   layers_check(TABLE file [ROOT folder] [OUTSIDE folder...])
#
# It reads the targets as they stand when it runs, so the top CMakeLists.txt
# defers it to the end of the configuration.

# The table's rows: sets <prefix>_names (the rows' names, in order),
# <prefix>_sources_<name> (the folders and files of each) and
# <prefix>_links_<name> (what each may link) in the caller's scope.
function(layers_read table prefix)
  file(STRINGS "${table}" lines)
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^|]*)\\|([^|]*)\\|([^|]*)$")
      message(FATAL_ERROR "${table}: not a row (name | sources | links): ${line}")
    endif()
    string(STRIP "${CMAKE_MATCH_1}" name)
    separate_arguments(sources UNIX_COMMAND "${CMAKE_MATCH_2}")
    separate_arguments(links UNIX_COMMAND "${CMAKE_MATCH_3}")
    if(NOT name MATCHES "^[A-Za-z0-9_]+$" OR name IN_LIST names)
      message(FATAL_ERROR "${table}: '${name}' is not a new row's name")
    endif()
    list(APPEND names ${name})
    set(${prefix}_sources_${name} "${sources}" PARENT_SCOPE)
    set(${prefix}_links_${name} "${links}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_names "${names}" PARENT_SCOPE)
endfunction()

# The targets defined in folder and every folder below it, but those under
# an outside one (and those of folders outside the source tree: GoogleTest).
function(layers_targets folder outside result)
  set(found)
  if(NOT folder IN_LIST outside)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    # A custom target (the packaging's compressed files) compiles and links
    # nothing: it has no place among the layers.
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "UTILITY")
        list(APPEND found ${target})
      endif()
    endforeach()
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(below IN LISTS folders)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${below}" NORMALIZE inside)
      if(inside)
        layers_targets(${below} "${outside}" more)
        list(APPEND found ${more})
      endif()
    endforeach()
  endif()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

function(layers_link target)
  layers_read("${LAYERS_TABLE}" layer)
  if(NOT target IN_LIST layer_names)
    message(FATAL_ERROR "${target} has no row in ${LAYERS_TABLE}: give it one, naming what it may link")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  set(rows)
  foreach(link IN LISTS layer_links_${target})
    if(link IN_LIST layer_names)
      list(APPEND rows ${link})
    endif()
  endforeach()
  if(rows)
    target_link_libraries(${target} ${scope} ${rows})
  endif()
  set_property(TARGET ${target} PROPERTY LAYERS_LINKED TRUE)
endfunction()

function(layers_check)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TABLE;ROOT" OUTSIDE)
  if(NOT arg_ROOT)
    set(arg_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  layers_read("${arg_TABLE}" layer)
  set(outside)
  foreach(folder IN LISTS arg_OUTSIDE)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE)
    list(APPEND outside ${folder})
  endforeach()
  layers_targets(${PROJECT_SOURCE_DIR} "${outside}" targets)
  foreach(target IN LISTS targets)
    if(NOT target IN_LIST layer_names)
      message(FATAL_ERROR "${target} has no row in ${arg_TABLE}: give it one, naming what it may link")
    endif()
  endforeach()
  # The rows' targets wherever they are defined (the page's only for the page).
  foreach(target IN LISTS layer_names)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(linked ${target} LAYERS_LINKED)
    if(NOT linked)
      message(FATAL_ERROR "${target} takes no links from ${arg_TABLE}: call layers_link(${target}) "
                          "where it is defined")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE)
      # What the build made (the help texts, from man/) belongs to the target
      # that compiles it.
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" NORMALIZE generated)
      if(generated)
        continue()
      endif()
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${arg_ROOT})
      set(owned FALSE)
      foreach(entry IN LISTS layer_sources_${target})
        string(FIND "${source}/" "${entry}/" at)
        if(at EQUAL 0)
          set(owned TRUE)
        endif()
      endforeach()
      if(NOT owned)
        string(JOIN " " entries ${layer_sources_${target}})
        message(FATAL_ERROR "${target} compiles ${source}, which is not among its sources in "
                            "${arg_TABLE}: ${entries}")
      endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      # A static library's private links reach its users as $<LINK_ONLY:...>;
      # any other generator expression is refused whole.
      string(REGEX REPLACE "^\\$<LINK_ONLY:([^<>]*)>$" "\\1" link "${link}")
      # A link added from another folder comes between ::@(folder) markers.
      if(link STREQUAL "" OR link MATCHES "-NOTFOUND$" OR link MATCHES "^::@")
        continue()
      endif()
      if(NOT link IN_LIST layer_links_${target})
        string(JOIN " " allowed ${layer_links_${target}})
        if(allowed STREQUAL "")
          set(allowed "nothing")
        endif()
        message(FATAL_ERROR "${target} links ${link}, which ${arg_TABLE} does not allow: "
                            "${target} may link ${allowed}")
      endif()
    endforeach()
  endforeach()
endfunction()
