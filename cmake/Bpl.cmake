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
  add_library(${name} SHARED ${ARG_SOURCES})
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

include(${CMAKE_CURRENT_LIST_DIR}/BplResources.cmake)
