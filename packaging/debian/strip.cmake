# SPDX-License-Identifier: MIT
# Run by cpack on the staged files, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): strips the programs as Debian's dh_strip does,
# of the .comment and .note sections too (the compiler's version), which
# cpack's own plain strip keeps.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
foreach(file IN LISTS files)
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND ${CPACK_KVT7_STRIP} --remove-section=.comment --remove-section=.note ${file}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot strip ${file}")
    endif()
  endif()
endforeach()
