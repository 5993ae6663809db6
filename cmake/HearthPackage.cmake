# How a package module for the Hearth IDE is built. The tree builds its own packages with it,
# and the SDK installs this very file (HearthSDKConfig.cmake includes it), so a package built
# outside the tree is built by the same rules.
#
# hearth_add_package(<name> SOURCES <file>... [REQUIRES <package>...] [RESOURCES <script>]
#                    [LIBS <link arguments>...] [OUTPUT_DIRECTORY <dir>])
#   Builds <name>.bpl, a package module the IDE loads and unloads at run time:
#   - its file name and SONAME are both "<name>.bpl", so packages require one another by the
#     names the IDE knows them by;
#   - glibc really unmaps it on dlclose: no STB_GNU_UNIQUE symbols, no Qt meta-object or
#     resource registration of its own;
#   - it carries the stamp of the interface of the IDE's libraries it was built against, which
#     the IDE compares with its own before it loads the module;
#   - it sees the IDE boundary's headers (host/PackageModule.hpp) without linking designide250.
#   REQUIRES          the IDE's packages by name (rtl250, vcl250, designide250) or packages of
#                     the same project (targets of hearth_add_package).
#   RESOURCES         a resource script, compiled into the module (see bpl_add_resources).
#   LIBS              further target_link_libraries arguments, such as a static library of the
#                     project; without a keyword they are PRIVATE.
#   OUTPUT_DIRECTORY  where the module lands.
#
# bpl_add_resources(<target> <script>)
#   Compiles the resource script with bplrc at build time (again whenever the script or a file
#   it names changes) and links the result into the target's ".bplres" section, next to any
#   BPL_PACKAGE_INFO record of its C++ code. The script format is described in tools/bplrc.
#
# The includer provides the targets Hearth::rtl250, Hearth::vcl250, Hearth::designide250,
# Hearth::designide250_headers and Hearth::bplrc, and may set HEARTH_INTERFACE_STAMP_DIR, the
# folder that holds vu/InterfaceStamp.hpp (default: this file's folder, as installed).

include_guard(GLOBAL)

# GCC marks some inline and template statics STB_GNU_UNIQUE, which pins the module in memory for
# the life of the process; clang never does.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(HEARTH_UNLOADABLE_FLAGS -fno-gnu-unique)
else()
  set(HEARTH_UNLOADABLE_FLAGS "")
endif()

# hearth_bpl_module(<target>): makes the shared library <target> a module the IDE knows by its
# file name, with the interface stamp in it. Every module is one: the IDE's own libraries too.
function(hearth_bpl_module target)
  set(stamp_dir "${HEARTH_INTERFACE_STAMP_DIR}")
  if(NOT stamp_dir)
    set(stamp_dir "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  endif()
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BplInterfaceStamp.cpp")
  target_include_directories(${target} PRIVATE "${stamp_dir}")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".bpl"
    NO_SONAME OFF
    OUTPUT_NAME ${target})
  target_link_options(${target} PRIVATE "-Wl,-soname,${target}.bpl" "-Wl,--no-undefined")
endfunction()

function(hearth_add_package name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RESOURCES;OUTPUT_DIRECTORY" "SOURCES;REQUIRES;LIBS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "hearth_add_package(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "hearth_add_package(${name}): a package needs SOURCES")
  endif()
  add_library(${name} SHARED ${ARG_SOURCES})
  hearth_bpl_module(${name})
  # Packages of one project lie in one folder and require one another from there.
  set_target_properties(${name} PROPERTIES
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    HEARTH_PACKAGE ON)
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_compile_options(${name} PRIVATE ${HEARTH_UNLOADABLE_FLAGS})
  target_link_libraries(${name} PRIVATE Hearth::designide250_headers)
  foreach(package IN LISTS ARG_REQUIRES)
    if(package MATCHES "^(rtl250|vcl250|designide250)$")
      target_link_libraries(${name} PRIVATE Hearth::${package})
    else()
      target_link_libraries(${name} PRIVATE ${package})
      # A name that is no target would reach the linker as "-l<name>": say so at the end of
      # the configuration instead, when every package of the project is known.
      cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
        CALL _hearth_check_required [[${name}]] [[${package}]])")
    endif()
  endforeach()
  if(ARG_LIBS)
    list(GET ARG_LIBS 0 first)
    if(NOT first MATCHES "^(PRIVATE|PUBLIC|INTERFACE)$")
      list(PREPEND ARG_LIBS PRIVATE)
    endif()
    target_link_libraries(${name} ${ARG_LIBS})
  endif()
  if(ARG_RESOURCES)
    bpl_add_resources(${name} "${ARG_RESOURCES}")
  endif()
endfunction()

function(_hearth_check_required name package)
  if(TARGET ${package})
    get_target_property(is_package ${package} HEARTH_PACKAGE)
  endif()
  if(NOT is_package)
    message(FATAL_ERROR "hearth_add_package(${name}): REQUIRES ${package}, which is neither one "
      "of the IDE's packages (rtl250, vcl250, designide250) nor a package of this project")
  endif()
endfunction()

function(bpl_add_resources target script)
  get_filename_component(script "${script}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}.bplres")
  set(blob "${dir}/resources.bin")
  set(section "${dir}/resources.cpp")
  add_custom_command(
    OUTPUT "${blob}"
    COMMAND "$<TARGET_FILE:Hearth::bplrc>" "${script}" "${blob}" "${blob}.d"
    DEPENDS "$<TARGET_FILE:Hearth::bplrc>" "${script}"
    DEPFILE "${blob}.d"
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  # The blob goes in through the assembler, so a project needs no language but C++. The path is
  # quoted twice: once for the assembler's string, once for the C++ literal around it.
  string(REPLACE "\\" "\\\\" incbin "${blob}")
  string(REPLACE "\"" "\\\"" incbin "${incbin}")
  string(REPLACE "\\" "\\\\" incbin "${incbin}")
  string(REPLACE "\"" "\\\"" incbin "${incbin}")
  # This file never changes; its object is rebuilt when the blob it includes does.
  file(CONFIGURE OUTPUT "${section}" CONTENT [[
// The resources of @target@, compiled by bplrc: the module's .bplres section.
__asm__(".pushsection .bplres,\"a\"\n"
        ".balign 8\n"
        ".incbin \"@incbin@\"\n"
        ".popsection\n");
]] @ONLY)
  set_source_files_properties("${section}" PROPERTIES
    OBJECT_DEPENDS "${blob}" SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE "${section}" "${blob}")
endfunction()
