/*
 * Chooses the record type by selector before reading platformData, and answers null when the block
 * or its platform data is missing.
 */
#include "shell/OwnerWindow.h"

#include "api/HostApi.h"

HWND ownerWindow(int16_t selector, const void* parameterBlock) {
  if (!parameterBlock) return nullptr;
  const PlatformData* platform =
      selector == formatSelectorAbout
          ? static_cast<const AboutRecord*>(parameterBlock)->platformData
          : static_cast<const FormatRecord*>(parameterBlock)->platformData;
  return platform ? platform->hwnd : nullptr;
}
