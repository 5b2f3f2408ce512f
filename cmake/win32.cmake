# SPDX-License-Identifier: MIT
# What the 32-bit Windows exes need beyond their rooms' builds: static
# linking, their version resources, and the tests' stand-ins.
# The bench PCs are bare Windows machines: no compiler runtime DLLs there.
if(MINGW)
  foreach(program kvt7test kvt7diag kvt7batch kvt7report)
    target_link_options(${program} PRIVATE -static -static-libgcc -static-libstdc++)
  endforeach()
elseif(MSVC)
  set_property(TARGET card card_tests card_win32 system_io system_keys system_clock kvt7test_front kvt7test kvt7diag_core kvt7diag
    kvt7batch_core kvt7batch records kvt7report_core kvt7report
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
kvt7_version_resource(kvt7report "Rendement et defauts des cartes KVT7Lonx3")

# The stand-in device-setup library and the card emulator that let wine run
# the real exe through its whole Windows path.
if(MINGW AND KVT7_TESTS)
  add_subdirectory(tests/wine)
endif()
