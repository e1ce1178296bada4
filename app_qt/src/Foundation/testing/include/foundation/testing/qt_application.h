#pragma once

#include <QString>

// Linking gui_testing creates the process's QApplication before the first test, as
// "Calcuvia 2.0" version "2.0.2", with QtUI::Dictionary::instance() holding the built-in
// dictionaries in English.
namespace gui_test {

constexpr const char* kApplicationName = "Calcuvia 2.0";
constexpr const char* kApplicationVersion = "2.0.2";

// Selects English again (after a test that chose another language).
void selectEnglish();

}  // namespace gui_test
