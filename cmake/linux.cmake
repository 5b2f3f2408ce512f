# SPDX-License-Identifier: MIT
add_library(card_linux OBJECT
  card/card_setup_linux.cpp
  card/card_io_linux.cpp
  card/hidraw_sysfs_linux.cpp)
target_link_libraries(card_linux PUBLIC card_core)

# The messages, written whole to standard output, apart from the key waits:
# the tests of the sequence print through it with waits of their own. With
# them the signal handling that kvt7test's terminal, kvt7batch's records and
# kvt7diag's time-out share, and the last message kept (nothing to do here).
add_library(console_output OBJECT
  app/console_print.cpp
  app/console_streams_linux.cpp
  app/console_keep_linux.cpp
  app/signal_linux.cpp)
target_include_directories(console_output PUBLIC app)

add_library(console_linux OBJECT
  app/console_linux.cpp
  app/key_decode.cpp)
target_include_directories(console_linux PUBLIC app)

add_executable(kvt7test app/main.cpp)
target_link_libraries(kvt7test PRIVATE app_core sequence_core console_output console_linux card_core card_linux)

# kvt7diag: why the card is or is not accepted, told by kvt7test's own search.
add_library(diag_linux OBJECT
  diag/access_advice.cpp
  diag/access_linux.cpp
  diag/diag_linux.cpp
  diag/udev_rule_linux.cpp)
target_link_libraries(diag_linux PUBLIC diag_core console_output)

add_executable(kvt7diag diag/diag_main.cpp)
target_link_libraries(kvt7diag PRIVATE diag_core diag_linux console_output card_core card_linux)

# kvt7batch: the same search and tests, for unattended benches: a verdict
# in the exit status, a JSON record per card, a time-out on every reply.
add_library(batch_linux OBJECT
  batch/batch_linux.cpp
  batch/batch_several_linux.cpp)
target_link_libraries(batch_linux PUBLIC batch_core console_output card_linux)
add_executable(kvt7batch batch/batch_main.cpp)
target_link_libraries(kvt7batch PRIVATE batch_core batch_linux sequence_core console_output card_core card_linux)

include(GNUInstallDirs)
# Each install() names the Debian package that carries it (packaging/):
# kvt7test for the bench, kvt7test-tools for a bench without a card.
install(TARGETS kvt7test kvt7diag kvt7batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kvt7test)
# Lets the operator logged in at the bench open the card without root. udev
# reads no rules under /usr/local: a /usr prefix (the packages) puts the rule
# in the distribution's place, any other in the administrator's.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KVT7_UDEV_RULES_DEFAULT lib/udev/rules.d)
else()
  set(KVT7_UDEV_RULES_DEFAULT /etc/udev/rules.d)
endif()
set(KVT7_UDEV_RULES_DIR ${KVT7_UDEV_RULES_DEFAULT} CACHE STRING "Where the card's udev rule is installed")
install(FILES udev/70-kvt7lonx3.rules DESTINATION ${KVT7_UDEV_RULES_DIR} COMPONENT kvt7test)

# The test station (kvt7test-station): a rule that has systemd test each card
# plugged in, with the unit it starts, beside the distribution's units under
# /usr, the administrator's otherwise.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KVT7_SYSTEMD_UNIT_DEFAULT lib/systemd/system)
else()
  set(KVT7_SYSTEMD_UNIT_DEFAULT /etc/systemd/system)
endif()
set(KVT7_SYSTEMD_UNIT_DIR ${KVT7_SYSTEMD_UNIT_DEFAULT} CACHE STRING "Where the station's systemd unit is installed")
set(KVT7_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(systemd/kvt7batch@.service.in kvt7batch@.service @ONLY)
install(FILES udev/71-kvt7test-station.rules DESTINATION ${KVT7_UDEV_RULES_DIR} COMPONENT kvt7test-station)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kvt7batch@.service DESTINATION ${KVT7_SYSTEMD_UNIT_DIR}
  COMPONENT kvt7test-station)

include(cmake/vcard.cmake)

if(KVT7_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
