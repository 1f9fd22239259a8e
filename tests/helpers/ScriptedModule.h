// A module that lives in the test program: each call of its entry point runs
// the test's script, so that tests can ask the host library for what a real
// module would never ask (odd layouts, bands, failures) and see how the host
// answers.
#pragma once

#include <functional>

#include "api/HostApi.h"
#include "host/PluginModule.h"

class ScriptedModule {
 public:
  using Script = std::function<void(int16_t selector, FormatRecord* record, OSErr* result)>;

  explicit ScriptedModule(Script script) {
    current() = std::move(script);
    PiplInfo info;
    info.kind = fourCharCode("8BIF");
    info.name = "Scripted";
    info.entryPoint = "ENTRYPOINT";
    info.modes = 0x58;  // grayscale, RGB and CMYK
    info.maxRows = info.maxColumns = 32767;
    module.adopt(entry, info);
  }
  ~ScriptedModule() { current() = nullptr; }

  PluginModule module;

 private:
  static Script& current() {
    static Script script;
    return script;
  }
  static void __cdecl entry(int16_t selector, void* block, intptr_t*, OSErr* result) {
    if (current()) current()(selector, static_cast<FormatRecord*>(block), result);
  }
};
