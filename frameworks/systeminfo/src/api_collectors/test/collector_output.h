#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lx/testing/log_capture.h"

using LogCapture = lx::testing::LogCapture;

// The lines of a child's output without the loaders' own reports ("[clew] ...", "[cudaw] ...").
std::vector<std::string> withoutLoaderLines(const std::vector<std::string>& lines);

// Writes lines to standard output, for a child process to hand back to the test.
void printLines(const std::vector<std::string>& lines);
