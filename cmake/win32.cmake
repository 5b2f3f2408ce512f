# SPDX-License-Identifier: MIT
# The 32-bit Windows program: the device-setup library bound at run time,
# the card reached through the HID class driver, key presses from CONIN$.
add_library(card_win32 OBJECT
  card/card_setup_win32.cpp
  card/card_io_win32.cpp)
target_link_libraries(card_win32 PUBLIC card_core)

add_library(console_output OBJECT
  app/console_print.cpp
  app/console_streams_win32.cpp)
target_include_directories(console_output PUBLIC app)

add_library(console_win32 OBJECT
  app/console_win32.cpp
  app/key_classify.cpp)
target_include_directories(console_win32 PUBLIC app)

add_executable(kvt7test app/main.cpp)
target_link_libraries(kvt7test PRIVATE app_core sequence_core console_output console_win32 card_core card_win32)

# kvt7diag.exe: why the card is or is not accepted, told by kvt7test's own
# search.
add_executable(kvt7diag diag/diag_main.cpp diag/diag_win32.cpp)
target_link_libraries(kvt7diag PRIVATE diag_core console_output console_win32 card_core card_win32)

# kvt7batch.exe: the same search and tests, for unattended benches.
add_executable(kvt7batch batch/batch_main.cpp batch/batch_win32.cpp batch/batch_several_win32.cpp)
target_link_libraries(kvt7batch PRIVATE batch_core sequence_core console_output card_core card_win32)

# The bench PCs are bare Windows machines: no compiler runtime DLLs there.
if(MINGW)
  foreach(program kvt7test kvt7diag kvt7batch)
    target_link_options(${program} PRIVATE -static -static-libgcc -static-libstdc++)
  endforeach()
elseif(MSVC)
  set_property(TARGET card_core sequence_core app_core diag_core batch_core card_win32 console_output console_win32 kvt7test kvt7diag
    kvt7batch
    PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

# kvt7_version_resource(TARGET DESCRIPTION): the exe's version resource,
# the product, its description and the project's version, which Windows
# shows in the file's Properties.
enable_language(RC)
function(kvt7_version_resource target description)
  set(KVT7_RC_NAME ${target})
  set(KVT7_RC_DESCRIPTION ${description})
  configure_file(packaging/windows/version.rc.in ${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
kvt7_version_resource(kvt7test "Test de banc de la carte KVT7Lonx3")
kvt7_version_resource(kvt7diag "Diagnostic de la recherche de la carte KVT7Lonx3")
kvt7_version_resource(kvt7batch "Test sans operateur des cartes KVT7Lonx3")

# The zip's top (packaging/).
install(TARGETS kvt7test kvt7diag kvt7batch RUNTIME DESTINATION . COMPONENT kvt7test)

# The stand-in device-setup library and the card emulator that let wine run
# the real exe through its whole Windows path.
if(MINGW AND KVT7_TESTS)
  add_subdirectory(tests/wine)
endif()
