# add_bpl(<name> SOURCES ... [LIBS ...])
# Builds <name>.bpl: an ELF shared object whose file name and SONAME are both "<name>.bpl",
# so modules can require one another by the names the IDE knows them by.
function(add_bpl name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".bpl"
    NO_SONAME OFF
    OUTPUT_NAME ${name})
  target_link_options(${name} PRIVATE "-Wl,-soname,${name}.bpl" "-Wl,--no-undefined")
  if(ARG_LIBS)
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/BplResources.cmake)
