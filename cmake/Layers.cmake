# Include roots, one per layer. Every include is spelled from the repository
# root ("dos/clock.h"), but no target sees the repository root: each layer's
# root is a folder in the build tree holding one link, named as the layer, to
# the layer's source folder. A target reaches a layer's headers only when it
# is given that root, which linking the layer's library does. So a program
# (graphics/ and everything above it) that includes "pc/..." or "hosts/..."
# does not compile.
set(LAYER_ROOTS "${CMAKE_BINARY_DIR}/include")

# layer_root(VAR PATH): VAR = a root in which PATH (relative to the source
# tree, e.g. "dos" or "assets/font") resolves and nothing else does.
function(layer_root var path)
  string(REPLACE "/" "_" name "${path}")
  set(root "${LAYER_ROOTS}/${name}")
  get_filename_component(parent "${root}/${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT IS_SYMLINK "${root}/${path}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${path}" "${root}/${path}" SYMBOLIC)
  endif()
  set(${var} "${root}" PARENT_SCOPE)
endfunction()

# layer_includes(TARGET SCOPE PATH...): gives TARGET the roots of these folders.
function(layer_includes target scope)
  foreach(path ${ARGN})
    layer_root(root "${path}")
    target_include_directories(${target} ${scope} "${root}")
  endforeach()
endfunction()

# Program code (graphics/ and everything above it) must not reach the host's
# libraries either. /usr/include is searched for them by every compiler, so
# program targets get a fence folder first in line, whose SDL, PNG, zlib and
# module-player headers stop the compile.
set(PROGRAM_FENCE "${CMAKE_SOURCE_DIR}/cmake/fence")
# program_target(TARGET [ROOTS_ONLY]): the fence, and before TARGET compiles, a
# scan of its sources and its folder's headers for what no include path can
# hold (cmake/seam_check.cmake): the build fails on it. ROOTS_ONLY leaves the
# scan out, for the probes that prove the include roots themselves.
function(program_target target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ROOTS_ONLY" "" "")
  target_include_directories(${target} BEFORE PRIVATE "${PROGRAM_FENCE}")
  if(arg_ROOTS_ONLY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  file(GLOB headers "${dir}/*.h")
  set(files "")
  set(paths "")
  foreach(source ${sources} ${headers})
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${dir}")
    file(RELATIVE_PATH name "${CMAKE_SOURCE_DIR}" "${path}")
    if(NOT name MATCHES "^\\.\\./" AND EXISTS "${path}")
      list(APPEND files "${name}")
      list(APPEND paths "${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "," file_list)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.seam")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DFILES=${file_list}"
            -P "${CMAKE_SOURCE_DIR}/cmake/seam_check.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${paths} "${CMAKE_SOURCE_DIR}/cmake/seam_check.cmake"
    COMMENT "Checking ${target} against the seam" VERBATIM)
  add_custom_target(${target}_seam DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_seam)
endfunction()
