# The package generator (tools/bplgen/bplgen.cpp), built and run while the build is configured,
# so the packages it writes are ordinary targets of this build.
#
# bplgen_add_set(<folder> MANIFEST <file> | RANDOM <seed> <count> [SHAPE <option>...]
#                OUTPUT_DIRECTORY <dir>)
#   writes the set's sources into <folder> and adds them (SHAPE: bplgen's options of a random
#   set, e.g. --pages=product, see its README); the modules land in <dir>, with the
#   set's Packages.ini (the packages that start switched off) beside them; the target named
#   after <folder> builds them all. A manifest set is written again when the manifest or the
#   generator changes.
# bplgen_package(<name> [DESIGN] [REQUIRES <package>...]): one generated package module; called
#   by the build file bplgen writes.

set(BPLGEN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(BPLGEN_EXECUTABLE ${CMAKE_BINARY_DIR}/tools/bplgen/bplgen CACHE INTERNAL "The package generator")

function(bplgen_build_tool)
  set(source ${BPLGEN_SOURCE_DIR}/bplgen.cpp)
  if(EXISTS ${BPLGEN_EXECUTABLE} AND NOT ${source} IS_NEWER_THAN ${BPLGEN_EXECUTABLE})
    return()
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tools/bplgen)
  # A tool of the build, not a product: none of the build's sanitizer or fuzzer flags.
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -O1 -Wall -Wextra ${source} -o ${BPLGEN_EXECUTABLE}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot build the package generator:\n${output}")
  endif()
endfunction()

function(bplgen_add_set folder)
  cmake_parse_arguments(ARG "" "MANIFEST;OUTPUT_DIRECTORY" "RANDOM;SHAPE" ${ARGN})
  bplgen_build_tool()
  if(ARG_MANIFEST)
    get_filename_component(manifest "${ARG_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(command manifest ${manifest} ${folder})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${manifest} ${BPLGEN_SOURCE_DIR}/bplgen.cpp)
  else()
    list(LENGTH ARG_RANDOM n)
    if(NOT n EQUAL 2)
      message(FATAL_ERROR "bplgen_add_set: RANDOM takes a seed and a count")
    endif()
    set(command random ${ARG_RANDOM} ${folder} ${ARG_SHAPE})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BPLGEN_SOURCE_DIR}/bplgen.cpp)
  endif()
  execute_process(COMMAND ${BPLGEN_EXECUTABLE} ${command}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${errors}")
  endif()
  set(BPLGEN_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  file(MAKE_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  file(REMOVE ${ARG_OUTPUT_DIRECTORY}/Packages.ini)
  if(EXISTS ${folder}/Packages.ini)
    configure_file(${folder}/Packages.ini ${ARG_OUTPUT_DIRECTORY}/Packages.ini COPYONLY)
  endif()
  get_filename_component(name ${folder} NAME)
  # One target that builds the whole set, named after its folder.
  add_custom_target(${name})
  set(BPLGEN_SET_TARGET ${name})
  set(BPLGEN_PCH_OWNER "")
  add_subdirectory(${folder} ${CMAKE_CURRENT_BINARY_DIR}/${name}.build)
endfunction()

function(bplgen_package name)
  cmake_parse_arguments(ARG "DESIGN" "" "REQUIRES" ${ARGN})
  set(requires rtl250 ${ARG_REQUIRES})
  if(ARG_DESIGN)
    list(APPEND requires designide250)
  endif()
  hearth_add_package(${name} OUTPUT_DIRECTORY ${BPLGEN_OUTPUT_DIRECTORY}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp
    REQUIRES ${requires}
    RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.rc
    LIBS Qt6::Core)
  # In the "packages" folder beside the IDE's own: the IDE's libraries are one folder up, in the
  # build as installed.
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN;$ORIGIN/.."
    INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The headers every generated package includes, parsed once for the whole set: most of a
  # package's compile time is Qt's headers, not its own code. The set shares one define for
  # "building a shared library" (the code declares its exports itself), so the flags match.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL BPLGEN_PACKAGE)
  if(NOT BPLGEN_PCH_OWNER)
    target_precompile_headers(${name} PRIVATE
      <QString> <QStringList> <host/PackageModule.hpp> <host/ToolsAPI.hpp>
      <rtl/ModuleResources.hpp> <rtl/SysUtils.hpp>)
    set(BPLGEN_PCH_OWNER ${name} PARENT_SCOPE)
  else()
    target_precompile_headers(${name} REUSE_FROM ${BPLGEN_PCH_OWNER})
  endif()
  add_dependencies(${BPLGEN_SET_TARGET} ${name})
endfunction()
