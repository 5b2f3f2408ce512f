# SPDX-License-Identifier: MIT
# What the program ships as: on Linux three Debian packages, on Windows a zip
# (cpack in the build folder; scripts/package.sh makes both).
#
# Every file lands in a package through an install() that names it as its
# COMPONENT: kvt7test (the bench), kvt7test-tools (a bench without a card),
# kvt7test-station (a test station: each card plugged in is tested) or
# kvt7test-upload (the records to the line's database).
# A program joins a package with one install(TARGETS ... COMPONENT ...) and,
# on Linux, one kvt7_man_page().

set(CPACK_PACKAGE_NAME kvt7test)
set(CPACK_PACKAGE_VENDOR "kvt7test maintainers")
set(CPACK_PACKAGE_CONTACT "kvt7test maintainers <maintainers@users.noreply.c-seed-a4e62a2b.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KVT7_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

if(WIN32)
  # The zip a bench PC gets: the exes, the operator's sheet and the licence,
  # side by side at its top, as Windows' "Extract all" makes a folder of its
  # own.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kvt7test-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENTS_ALL kvt7test)
  # Notepad on older Windows shows a sheet with bare LF line ends as one line.
  configure_file(${KVT7_PACKAGING}/windows/LISEZMOI.txt.in LISEZMOI.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LISEZMOI.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .
    COMPONENT kvt7test)
  include(CPack)
  return()
endif()

find_program(KVT7_GZIP gzip REQUIRED)

# gzip -9n: the packages' compressed files carry no time stamp or name, so
# that the same sources make the same package.
function(kvt7_gzip source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${KVT7_GZIP} -9n -c ${source} > ${target}
    DEPENDS ${source} VERBATIM)
endfunction()

# kvt7_man_page(NAME COMPONENT [LANGUAGE]): the section 1 page
# packaging/man/[LANGUAGE/]NAME.1.in, with the version filled in, into the
# component's package.
set(KVT7_MAN_PAGES "")
function(kvt7_man_page name component)
  set(folder "")
  if(ARGC GREATER 2)
    set(folder ${ARGV2}/)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${folder}${name}.1)
  configure_file(${KVT7_PACKAGING}/man/${folder}${name}.1.in ${page} @ONLY)
  kvt7_gzip(${page} ${page}.gz)
  set(KVT7_MAN_PAGES ${KVT7_MAN_PAGES} ${page}.gz PARENT_SCOPE)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${folder}man1 COMPONENT ${component})
endfunction()

kvt7_man_page(kvt7test kvt7test)
kvt7_man_page(kvt7test kvt7test fr)
kvt7_man_page(kvt7diag kvt7test fr)
kvt7_man_page(kvt7diag kvt7test)
kvt7_man_page(kvt7batch kvt7test)
kvt7_man_page(kvt7batch kvt7test fr)
kvt7_man_page(kvt7report kvt7test)
kvt7_man_page(kvt7report kvt7test fr)
kvt7_man_page(kvt7watch kvt7test-station)
kvt7_man_page(kvt7watch kvt7test-station fr)
kvt7_man_page(kvt7test-sim kvt7test-tools)
kvt7_man_page(kvt7card kvt7test-tools)
kvt7_man_page(kvt7card-gadget kvt7test-tools)
kvt7_man_page(kvt7upload kvt7test-upload)
kvt7_man_page(kvt7upload kvt7test-upload fr)

# The line's database: its schema for the database's administrator, the
# uploader's settings for the station's.
install(FILES ${PROJECT_SOURCE_DIR}/sql/schema.sql DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/kvt7test
  COMPONENT kvt7test-upload)
install(FILES ${KVT7_PACKAGING}/debian/kvt7test-upload/upload.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/kvt7test
  COMPONENT kvt7test-upload)

# One changelog for both packages, which come from the same sources; its
# newest entry takes the project's version.
configure_file(${KVT7_PACKAGING}/debian/changelog.in changelog @ONLY)
kvt7_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_target(packaging_files ALL DEPENDS ${KVT7_MAN_PAGES} ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kvt7test kvt7test-tools kvt7test-station kvt7test-upload)
foreach(package IN LISTS CPACK_COMPONENTS_ALL)
  install(FILES ${KVT7_PACKAGING}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package})
endforeach()

install(FILES ${KVT7_PACKAGING}/debian/kvt7test.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kvt7test COMPONENT kvt7test)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kvt7test)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what the programs load, as dpkg-shlibdeps finds it, and nothing
# else.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_KVT7_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${KVT7_PACKAGING}/debian/strip.cmake)

set(CPACK_DEBIAN_KVT7TEST_PACKAGE_NAME kvt7test)
set(CPACK_COMPONENT_KVT7TEST_DESCRIPTION "bench test for the KVT7Lonx3 USB interface card
kvt7test finds the KVT7Lonx3 card (USB HID, 04D8:003F) among the hidraw
interfaces, checks its identification, then writes and reads back the 256
values at address 0x00 and reads the six fixed-value addresses, printing
every result in French for the operator at the bench. kvt7diag tells, step
by step, why kvt7test does or does not accept the card.

The package's udev rule lets the user logged in at the bench open the card
without root.")
set(CPACK_DEBIAN_KVT7TEST_PACKAGE_CONTROL_EXTRA
  ${KVT7_PACKAGING}/debian/kvt7test/postinst
  ${KVT7_PACKAGING}/debian/kvt7test/postrm)

set(CPACK_DEBIAN_KVT7TEST-TOOLS_PACKAGE_NAME kvt7test-tools)
set(CPACK_COMPONENT_KVT7TEST-TOOLS_DESCRIPTION "simulated and virtual KVT7Lonx3 cards for kvt7test
For a bench without a card, and for the people who look after kvt7test:
 - kvt7test-sim runs the bench test against a simulated card, healthy or
   with the faults asked for;
 - kvt7card plays the card to this machine's kernel, over uhid or over a
   USB gadget, so that the real kvt7test (or a Windows bench PC, through a
   board's USB device port) finds it;
 - kvt7card-gadget sets up that USB gadget through configfs.
A bench with a card needs only the kvt7test package.")

set(CPACK_DEBIAN_KVT7TEST-STATION_PACKAGE_NAME kvt7test-station)
# kvt7batch is kvt7test's, of the very same build. udev and systemd are
# Debian's own; where they do not run, the package does nothing. adduser
# makes the station's account and group.
set(CPACK_DEBIAN_KVT7TEST-STATION_PACKAGE_DEPENDS "kvt7test (= ${PROJECT_VERSION}), adduser")
set(CPACK_COMPONENT_KVT7TEST-STATION_DESCRIPTION "test station: each KVT7Lonx3 card plugged in is tested
Installing this package turns the machine into a test station: for each
KVT7Lonx3 card plugged in, udev has systemd start kvt7batch@NODE.service,
which runs kvt7batch once on that card and appends its record (JSON Lines)
to /var/lib/kvt7test/records.jsonl, its human line to the journal, and
keeps its socket's state in /run/kvt7test. The unit runs without root, as
the station's own account kvt7station (no login), with no network, a
read-only system and no device but the card's node.
.
kvt7watch is the station's screen, in French: each socket of the fixture
with its card's verdict in large letters, and the day's counts. The
members of the group kvt7test (adduser USER kvt7test) read the records and
run it; kvt7watch@tty1.service shows it on the console from boot, when
enabled.
.
Removing the package turns the station off; purging it deletes the
records, the account and the group.")
set(CPACK_DEBIAN_KVT7TEST-STATION_PACKAGE_CONTROL_EXTRA
  ${KVT7_PACKAGING}/debian/kvt7test-station/postinst
  ${KVT7_PACKAGING}/debian/kvt7test-station/postrm)

set(CPACK_DEBIAN_KVT7TEST-UPLOAD_PACKAGE_NAME kvt7test-upload)
set(CPACK_DEBIAN_KVT7TEST-UPLOAD_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_KVT7TEST-UPLOAD_DESCRIPTION "test station records sent to the line's PostgreSQL database
kvt7upload sends the records that kvt7batch and the test station write
(JSON Lines) to a PostgreSQL database, each record exactly once whatever
fails on the way: a transaction per batch, the place reached in each file
saved after the commit, records already there left alone, lines that are
no record put aside in a table of their own. It follows the files as
records are appended (inotify), and waits out the database's absences.
.
The package holds kvt7upload, its service (kvt7upload.service, run as the
account kvt7upload in the group kvt7test, enabled by the administrator),
its settings in /etc/kvt7test/upload.conf, and the database's schema in
/usr/share/kvt7test/schema.sql: the records' table, the dashboards' views
and the roles kvt7_station and kvt7_reader.")
set(CPACK_DEBIAN_KVT7TEST-UPLOAD_PACKAGE_CONTROL_EXTRA
  ${KVT7_PACKAGING}/debian/kvt7test-upload/conffiles
  ${KVT7_PACKAGING}/debian/kvt7test-upload/postinst
  ${KVT7_PACKAGING}/debian/kvt7test-upload/prerm
  ${KVT7_PACKAGING}/debian/kvt7test-upload/postrm)

include(CPack)
