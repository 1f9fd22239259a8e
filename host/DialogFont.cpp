#include "host/DialogFont.h"

#include <string.h>
#include <windows.h>

namespace {

constexpr char dialogFace[] = "MS Sans Serif";

// Where Wine's packages put its bitmap MS Sans Serif, as Wine sees the Unix root.
const wchar_t* const fontFiles[] = {
    L"Z:\\usr\\share\\wine\\fonts\\sserife.fon",
    L"Z:\\usr\\local\\share\\wine\\fonts\\sserife.fon",
};

// True when a font asked for by that name is that font, not a substitute.
bool faceIsInstalled() {
  HDC screen = GetDC(nullptr);
  if (!screen) return true;
  LOGFONTA asked = {};
  asked.lfHeight = -8;
  strcpy(asked.lfFaceName, dialogFace);
  HFONT font = CreateFontIndirectA(&asked);
  HGDIOBJ old = SelectObject(screen, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(screen, sizeof face, face);
  SelectObject(screen, old);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return strcmp(face, dialogFace) == 0;
}

}  // namespace

void provideDialogFont() {
  if (faceIsInstalled()) return;
  for (const wchar_t* file : fontFiles)
    if (AddFontResourceExW(file, FR_PRIVATE, nullptr) > 0) return;
}
