// The ErrorCode that an action throws, or 0 when it returns normally.
#pragma once

#include "support/ErrorCodes.h"

template <typename Action>
ErrorCode codeThrownBy(Action action) {
  try {
    action();
  } catch (ErrorCode code) {
    return code;
  }
  return 0;
}
