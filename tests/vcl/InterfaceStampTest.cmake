# The interface stamp follows the public headers and nothing else: on a copy of the libraries'
# folders, each case makes one change and computes the stamp as the build does
# (cmake -DROOT=<copy> -P cmake/Bpl.cmake), then compares it with the stamp of the copy as it
# was. The unchanged copy must give the stamp this build carries.
#   cmake -DSOURCE=<tree> -DWORK=<scratch folder> -DBUILD_STAMP=<the build's stamp>
#         -P InterfaceStampTest.cmake

foreach(var SOURCE WORK BUILD_STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "InterfaceStampTest needs -D${var}=...")
  endif()
endforeach()

set(copy ${WORK}/tree)
set(failures 0)

function(stamp_of var)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${copy} -P ${SOURCE}/cmake/Bpl.cmake
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "The stamp script failed (${status}): ${out}${err}")
  endif()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# The libraries' folders, public and private, as they are in the tree.
function(fresh_copy)
  file(REMOVE_RECURSE ${WORK})
  foreach(dir platform/rtl platform/vcl host)
    get_filename_component(parent ${copy}/${dir} DIRECTORY)
    file(COPY ${SOURCE}/${dir} DESTINATION ${parent})
  endforeach()
endfunction()

# A file a case edits, renames or removes must be there: a case on a file that moved away
# would pass without testing anything.
function(require file)
  if(NOT EXISTS ${copy}/${file})
    message(FATAL_ERROR "${file} is not in the tree; the case that changes it is out of date")
  endif()
endfunction()

fresh_copy()
stamp_of(original)
if(NOT original STREQUAL BUILD_STAMP)
  message(SEND_ERROR
    "The script computes ${original} for the tree, the build carries ${BUILD_STAMP}")
  math(EXPR failures "${failures} + 1")
endif()

# <what> <expected: same or changed> <action> <file> [<second file>]
set(cases
  "a private vcl header edited|same|append|platform/vcl/TreeNodeImpl.hpp"
  "the private node store edited|same|append|platform/vcl/TreeNodeStore.hpp"
  "the delegate edited|same|append|platform/vcl/TreeItemDelegate.hpp"
  "a vcl source edited|same|append|platform/vcl/TreeNodes.cpp"
  "the accessibility source edited|same|append|platform/vcl/Accessibility.cpp"
  "a private vcl header added|same|create|platform/vcl/Extra.hpp"
  "a private vcl header removed|same|remove|platform/vcl/TextCollation.hpp"
  "a private rtl header edited|same|append|platform/rtl/ElfFile.hpp"
  "the IDE's side of the boundary edited|same|append|host/ide-include/host/IDEHost.hpp"
  "a public vcl header edited|changed|append|platform/vcl/include/vcl/ComCtrls.hpp"
  "a public rtl header edited|changed|append|platform/rtl/include/rtl/SysUtils.hpp"
  "a public host header edited|changed|append|host/include/host/ToolsAPI.hpp"
  "a public header added|changed|create|platform/vcl/include/vcl/Extra.hpp"
  "a public header removed|changed|remove|platform/vcl/include/vcl/Buttons.hpp"
  "a public header renamed|changed|rename|platform/vcl/include/vcl/Buttons.hpp|\
platform/vcl/include/vcl/Buttons2.hpp"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 what)
  list(GET fields 1 expected)
  list(GET fields 2 action)
  list(GET fields 3 file)
  fresh_copy()
  if(NOT action STREQUAL "create")
    require(${file})
  endif()
  if(action STREQUAL "append")
    file(APPEND ${copy}/${file} "\n// an edit\n")
  elseif(action STREQUAL "create")
    file(WRITE ${copy}/${file} "#pragma once\n")
  elseif(action STREQUAL "remove")
    file(REMOVE ${copy}/${file})
  elseif(action STREQUAL "rename")
    list(GET fields 4 target)
    file(RENAME ${copy}/${file} ${copy}/${target})
  endif()
  stamp_of(now)
  if(now STREQUAL original)
    set(outcome same)
  else()
    set(outcome changed)
  endif()
  if(outcome STREQUAL expected)
    message(STATUS "ok: ${what}: the stamp is ${outcome} (${now})")
  else()
    message(SEND_ERROR
      "${what}: the stamp is ${outcome} (${original} -> ${now}), expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
