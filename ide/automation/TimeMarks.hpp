#pragma once

// Time marks for benchmarks: with --marks FILE (or its older name --stamps), hostide writes a
// line "<step> <ns>" on the system's monotonic clock (CLOCK_MONOTONIC, as
// std::chrono::steady_clock) when a run reaches each step, so that a program outside can time
// the steps of a whole process.
//   scanned   the package folders or the installed files read, nothing loaded yet
//   ready     packages loaded and the main window shown
//   command   the --run-menu command is chosen
//   painted   the tree of the window it opened has been painted for the first time
//   unload, unloaded, load, loaded   around each of the two toggles --toggle makes
//   exit      the run is over: what follows is the unloading of every package and the exit

#include <QString>

// Raises EFCreateError when the file cannot be written. TimeMark does nothing until then.
void OpenTimeMarks(const QString &fileName);
void TimeMark(const char *step) noexcept;
