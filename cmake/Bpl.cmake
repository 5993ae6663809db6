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

# The interface stamp: a hash of the public headers of rtl250, vcl250 and designide250, which
# every module carries (cmake/BplInterfaceStamp.cpp) and the IDE compares with its own before
# it loads a module. Editing a header configures the build again, so the stamp follows the
# headers without anyone bumping it. These headers, and no others, are what the SDK installs
# (cmake/Install.cmake): a package may use exactly what the stamp covers.
file(GLOB_RECURSE vu_interface_headers CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/rtl/include/*.hpp ${PROJECT_SOURCE_DIR}/platform/vcl/include/*.hpp
  ${PROJECT_SOURCE_DIR}/host/include/*.hpp)
list(SORT vu_interface_headers)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${vu_interface_headers})
set(vu_interface_digest "")
foreach(header ${vu_interface_headers})
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
  file(SHA256 ${header} digest)
  string(APPEND vu_interface_digest "${relative} ${digest}\n")
endforeach()
string(SHA256 vu_interface_digest "${vu_interface_digest}")
string(SUBSTRING ${vu_interface_digest} 0 16 VU_INTERFACE_STAMP)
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
