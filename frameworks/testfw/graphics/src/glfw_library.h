#pragma once

// Initialises GLFW once per process (error callback first, then glfwInit) and terminates it
// at exit. False when GLFW could not be initialised; a later call tries again.
bool ensureGlfwInitialized();
