// The progress of a long piece of work, for a person at a terminal: once the
// work has taken a second, a line on stderr says what it does and for how long
// ("curve: 48 of 101 qualities measured (12 s)"), refreshed twice a second and
// gone when the work ends. Quiet when stderr is not a console (a pipe, a file),
// so that captured output is the same however long the work takes.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

#include "api/Owners.h"

class Progress {
 public:
  explicit Progress(std::string what);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What the work does now; any thread may say it.
  void say(std::string what);

 private:
  void tick();

  std::mutex mutex_;
  std::string what_;
  const DWORD start_;
  OwnedHandle stop_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::thread thread_;
};
