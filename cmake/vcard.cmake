# The simulated card: its behaviour, shared by everything that plays a card.
add_library(card_model OBJECT vcard/card_model.cpp)
target_include_directories(card_model PUBLIC vcard)
