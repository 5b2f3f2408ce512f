# SPDX-License-Identifier: MIT
# The simulated card: its behaviour, shared by everything that plays a card.
add_library(card_model OBJECT vcard/card_model.cpp)
target_include_directories(card_model PUBLIC vcard card)

# The whole program over a simulated bus carrying the card model.
add_library(card_bus_sim OBJECT vcard/card_bus_sim.cpp)
target_link_libraries(card_bus_sim PUBLIC card_core card_model)
target_include_directories(card_bus_sim PUBLIC vcard)

add_executable(kvt7test-sim vcard/sim_main.cpp)
target_link_libraries(kvt7test-sim PRIVATE app_core sequence_core console_output console_linux card_core card_model card_bus_sim)

# kvt7card: the card played to this machine's kernel (uhid or a USB gadget).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(kvt7card
    vcard/kvt7card_linux.cpp
    vcard/uhid_card_linux.cpp
    vcard/hidg_card_linux.cpp)
  target_link_libraries(kvt7card PRIVATE card_model)

  install(TARGETS kvt7test-sim kvt7card RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kvt7test-tools)
  # Installed as a command of its own, beside the program it serves.
  install(PROGRAMS vcard/usb-gadget.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME kvt7card-gadget
    COMPONENT kvt7test-tools)
endif()
