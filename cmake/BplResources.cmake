# bpl_add_resources(<target> <script>)
# Compiles the resource script with bplrc at build time (again whenever the script or a file it
# names changes) and links the result into the target's ".bplres" section, next to any
# BPL_PACKAGE_INFO record of its C++ code. The script format is described in tools/bplrc.

enable_language(ASM)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tools/bplrc ${CMAKE_BINARY_DIR}/tools/bplrc)

function(bpl_add_resources target script)
  get_filename_component(script "${script}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}.bplres")
  set(blob "${dir}/resources.bin")
  set(section "${dir}/resources.s")
  add_custom_command(
    OUTPUT "${blob}"
    COMMAND bplrc "${script}" "${blob}" "${blob}.d"
    DEPENDS bplrc "${script}"
    DEPFILE "${blob}.d"
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  # This file never changes; its object is rebuilt when the blob it includes does.
  file(CONFIGURE OUTPUT "${section}" CONTENT [[
    .section .bplres,"a"
    .balign 8
    .incbin "@blob@"
    .section .note.GNU-stack,"",@progbits
]] @ONLY)
  set_source_files_properties("${section}" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${blob}")
  target_sources(${target} PRIVATE "${section}" "${blob}")
endfunction()
