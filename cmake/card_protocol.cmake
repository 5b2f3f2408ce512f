# SPDX-License-Identifier: MIT
# card_protocol.sh: the card's facts for the scripts, which cannot read a C
# header. Taken from card/card_protocol.h, the one place they are written,
# when the build is configured: the card's IDs ("#define CARD_..._HEX"), and
# each "CARD_RUN_NAME = expression," line, its expression in numbers and in
# the names before it. tests/card_protocol_test.cpp holds the file to the
# header.
set(KVT7_CARD_PROTOCOL_HEADER ${CMAKE_CURRENT_LIST_DIR}/../card/card_protocol.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KVT7_CARD_PROTOCOL_HEADER})
set(kvt7_shell "# Written by the build from card/card_protocol.h; sourced by the scripts.\n")

file(STRINGS ${KVT7_CARD_PROTOCOL_HEADER} kvt7_lines REGEX "^#define CARD_[A-Z]+_HEX \"[0-9A-F]+\"$")
foreach(kvt7_line ${kvt7_lines})
  string(REGEX REPLACE "^#define (CARD_[A-Z]+_HEX) \"([0-9A-F]+)\"$" "\\1=\\2" kvt7_assignment "${kvt7_line}")
  string(APPEND kvt7_shell "${kvt7_assignment}\n")
endforeach()

file(STRINGS ${KVT7_CARD_PROTOCOL_HEADER} kvt7_lines REGEX "^ *CARD_RUN_[A-Z_]+ = [^,]+,")
set(kvt7_names "")
foreach(kvt7_line ${kvt7_lines})
  string(REGEX REPLACE "^ *(CARD_RUN_[A-Z_]+) = ([^,]+),.*" "\\1" kvt7_name "${kvt7_line}")
  string(REGEX REPLACE "^ *(CARD_RUN_[A-Z_]+) = ([^,]+),.*" "\\2" kvt7_expression "${kvt7_line}")
  foreach(kvt7_known ${kvt7_names})
    string(REPLACE "${kvt7_known}" "${${kvt7_known}}" kvt7_expression "${kvt7_expression}")
  endforeach()
  math(EXPR ${kvt7_name} "${kvt7_expression}")
  list(APPEND kvt7_names ${kvt7_name})
  string(APPEND kvt7_shell "${kvt7_name}=${${kvt7_name}}\n")
endforeach()

if(NOT kvt7_shell MATCHES "CARD_VENDOR_HEX=.*CARD_PRODUCT_HEX=.*CARD_RUN_COMMANDS=.*CARD_RUN_REPLIES=")
  message(FATAL_ERROR "card/card_protocol.h: the IDs or the run's figures are not where this file looks")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/card_protocol.sh "${kvt7_shell}")
