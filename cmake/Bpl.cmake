# add_bpl(<name> [PACKAGE] [OUTPUT_DIRECTORY <dir>] SOURCES ... [LIBS ...])
# Builds <name>.bpl, one of the IDE's own libraries (rtl250, vcl250, designide250): a module
# whose file name and SONAME are both "<name>.bpl" (see cmake/HearthPackage.cmake), known to the
# tree's packages as Hearth::<name> as to a package built against the installed SDK.
#   PACKAGE           a package module instead, built by hearth_add_package.
#   OUTPUT_DIRECTORY  where the module lands instead of the default package folder (bin/).
#   LIBS              target_link_libraries arguments: what the module requires.
function(add_bpl name)
  cmake_parse_arguments(ARG "PACKAGE" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_bpl(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_PACKAGE)
    set(more "")
    if(ARG_OUTPUT_DIRECTORY)
      list(APPEND more OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
    endif()
    if(ARG_LIBS)
      list(APPEND more LIBS ${ARG_LIBS})
    endif()
    hearth_add_package(${name} SOURCES ${ARG_SOURCES} ${more})
    return()
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  hearth_bpl_module(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/rtl/include)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
  add_library(Hearth::${name} ALIAS ${name})
endfunction()

# The public interface of the IDE's libraries rtl250, vcl250 and designide250: the headers a
# package may include, each by its name below its folder (<vcl/ComCtrls.hpp>). The SDK installs
# exactly these and the interface stamp hashes exactly these; what only the libraries' own
# sources use lives in private headers beside them, so changing it refuses no package. The
# folders, from the top of the tree:
set(VU_PUBLIC_INCLUDE_DIRS platform/rtl/include platform/vcl/include host/include)

# vu_public_headers(<files-var> <names-var> <root>)
# The public headers of the tree at root: <files-var> gets their paths, <names-var> the name
# each is included by ("vcl/ComCtrls.hpp"), in the same order.
function(vu_public_headers files_var names_var root)
  set(files "")
  set(names "")
  foreach(dir ${VU_PUBLIC_INCLUDE_DIRS})
    if(CMAKE_SCRIPT_MODE_FILE)
      file(GLOB_RECURSE found RELATIVE ${root}/${dir} ${root}/${dir}/*.hpp)
    else()
      # Globbed again at every build, so that a header added or removed changes the stamp.
      file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${root}/${dir} ${root}/${dir}/*.hpp)
    endif()
    list(SORT found)
    foreach(name ${found})
      list(APPEND files ${root}/${dir}/${name})
    endforeach()
    list(APPEND names ${found})
  endforeach()
  set(${files_var} ${files} PARENT_SCOPE)
  set(${names_var} ${names} PARENT_SCOPE)
endfunction()

# vu_interface_stamp(<var> <files> <names>)
# The interface stamp of the public headers vu_public_headers found: 16 hex digits of a hash of
# each one's name and contents. Every module carries it (cmake/BplInterfaceStamp.cpp), and the
# IDE compares it with its own before it loads a module.
function(vu_interface_stamp var files names)
  set(digest "")
  foreach(file name IN ZIP_LISTS files names)
    file(SHA256 ${file} hash)
    string(APPEND digest "${name} ${hash}\n")
  endforeach()
  string(SHA256 digest "${digest}")
  string(SUBSTRING ${digest} 0 16 stamp)
  set(${var} ${stamp} PARENT_SCOPE)
endfunction()

# Run as a script, prints the stamp of a tree, or of a copy of its folders:
#   cmake -DROOT=<dir> -P cmake/Bpl.cmake
# Included by a script, only defines the functions above.
if(CMAKE_SCRIPT_MODE_FILE)
  if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(NOT DEFINED ROOT)
      message(FATAL_ERROR "Name the tree whose interface stamp to print: -DROOT=<dir>")
    endif()
    get_filename_component(root "${ROOT}" ABSOLUTE)
    vu_public_headers(files names ${root})
    vu_interface_stamp(stamp "${files}" "${names}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${stamp})
  endif()
  return()
endif()

# The public headers of this tree (VU_PUBLIC_HEADERS: paths; VU_PUBLIC_HEADER_NAMES: the names
# they are included by) and its stamp. Editing one of them configures the build again, so the
# stamp follows the headers without anyone bumping it.
vu_public_headers(VU_PUBLIC_HEADERS VU_PUBLIC_HEADER_NAMES ${PROJECT_SOURCE_DIR})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${VU_PUBLIC_HEADERS})
vu_interface_stamp(VU_INTERFACE_STAMP "${VU_PUBLIC_HEADERS}" "${VU_PUBLIC_HEADER_NAMES}")
set(VU_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
# Written only when the stamp changes, so only then is anything built again.
configure_file(${CMAKE_CURRENT_LIST_DIR}/InterfaceStamp.hpp.in
  ${VU_GENERATED_INCLUDE_DIR}/vu/InterfaceStamp.hpp @ONLY)

# The rules of package modules, as the SDK installs them; in the tree they find the stamp in the
# build and the resource compiler as a target of it.
set(HEARTH_INTERFACE_STAMP_DIR ${VU_GENERATED_INCLUDE_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/HearthPackage.cmake)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tools/bplrc ${CMAKE_BINARY_DIR}/tools/bplrc)
add_executable(Hearth::bplrc ALIAS bplrc)
