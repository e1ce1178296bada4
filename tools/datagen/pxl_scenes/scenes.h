#pragma once

#include <string>

// The scenes the workloads load, each written into its own folder with every file it
// names. Deterministic: the same bytes on every run.

namespace pxlgen {

// Play time of every generated scene; its camera tracks cover it.
constexpr float kPlaySeconds = 60.0f;

void WriteSnakeScene(const std::string& folder);    // scene_snake.xml
void WriteBearScene(const std::string& folder);     // scene_bear.xml
void WriteMartiniScene(const std::string& folder);  // scene_martini.xml
void WriteNbodyScene(const std::string& folder);    // scene_nbody.xml

// The writer of a settings file name (by its tag), or false.
bool WriteSceneFor(const std::string& settingsFile);

}  // namespace pxlgen
