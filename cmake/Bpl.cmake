# add_bpl(<name> [PACKAGE] [OUTPUT_DIRECTORY <dir>] SOURCES ... [LIBS ...])
# Builds <name>.bpl: an ELF shared object whose file name and SONAME are both "<name>.bpl",
# so modules can require one another by the names the IDE knows them by.
#   PACKAGE           a package module the IDE loads and unloads at run time: built so that
#                     glibc really unmaps it on dlclose (no STB_GNU_UNIQUE symbols, no Qt
#                     meta-object or resource registration of its own), and it sees the IDE
#                     boundary's headers (host/PackageModule.hpp) without linking designide250.
#   OUTPUT_DIRECTORY  where the module lands instead of the default package folder (bin/).
#   LIBS              target_link_libraries arguments: what the module requires.
function(add_bpl name)
  cmake_parse_arguments(ARG "PACKAGE" "OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_bpl(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES} ${VU_INTERFACE_STAMP_SOURCE})
  target_include_directories(${name} PRIVATE ${VU_GENERATED_INCLUDE_DIR}
    ${PROJECT_SOURCE_DIR}/platform/rtl/include)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".bpl"
    NO_SONAME OFF
    OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE "-Wl,-soname,${name}.bpl" "-Wl,--no-undefined")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(ARG_PACKAGE)
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_compile_options(${name} PRIVATE ${VU_UNLOADABLE_FLAGS})
    target_link_libraries(${name} PRIVATE designide250_headers)
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
endfunction()

# What makes code unloadable with its module: GCC marks some inline and template statics
# STB_GNU_UNIQUE, which pins the module in memory for the life of the process; clang never does.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VU_UNLOADABLE_FLAGS -fno-gnu-unique)
else()
  set(VU_UNLOADABLE_FLAGS "")
endif()

# The interface stamp: a hash of the public headers of rtl250, vcl250 and designide250, which
# every module carries (cmake/BplInterfaceStamp.cpp) and the IDE compares with its own before
# it loads a module. Editing a header configures the build again, so the stamp follows the
# headers without anyone bumping it.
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
set(VU_INTERFACE_STAMP_SOURCE ${CMAKE_CURRENT_LIST_DIR}/BplInterfaceStamp.cpp)
# Written only when the stamp changes, so only then is anything built again.
configure_file(${CMAKE_CURRENT_LIST_DIR}/InterfaceStamp.hpp.in
  ${VU_GENERATED_INCLUDE_DIR}/vu/InterfaceStamp.hpp @ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/BplResources.cmake)
