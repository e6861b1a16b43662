// Compiles a precompiled header (cmake/VantorTargets.cmake).
