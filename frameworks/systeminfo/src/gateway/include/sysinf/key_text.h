#pragma once

// Small text helpers over property keys and driver texts.

#include <string>

namespace sysinf {

// The part of the key after its last "/"; the whole key when it has none.
std::string lastKeySegment(const std::string& key);

// The text from its first to its last character outside the set; empty when all are in it.
std::string trim(const std::string& text, const std::string& set);

// The text trimmed of the set, each inner run of set characters replaced by one replacement.
std::string collapseRuns(const std::string& text, const std::string& replacement, const std::string& set);

// The white-space set that device texts are cleaned with.
inline const std::string kBlankSet = " \t\r\n";

}  // namespace sysinf
