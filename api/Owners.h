// Small owner types for the Win32 resources that the module, our host and the
// tests hold: each releases its resource when its scope ends, on every path,
// so that a thrown ErrorCode or an early return leaks nothing. Header-only and
// free of module knowledge, so every side may include it.
#pragma once

#include <stdio.h>
#include <windows.h>

// A kernel handle (file, event, thread); both "no handle" values are empty.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    close();
    handle_ = handle;
  }
  // Closes now; answers whether CloseHandle succeeded (true when empty).
  bool close() {
    const bool closed = !valid() || CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }
  HANDLE release() {
    HANDLE kept = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return kept;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A C runtime stream.
class OwnedFile {
 public:
  explicit OwnedFile(FILE* file = nullptr) : file_(file) {}
  ~OwnedFile() { close(); }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;

  FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes now; answers whether fclose reported success (true when empty).
  bool close() {
    const bool closed = !file_ || fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  FILE* file_;
};

// A loaded library.
class OwnedLibrary {
 public:
  explicit OwnedLibrary(HMODULE module = nullptr) : module_(module) {}
  ~OwnedLibrary() { reset(); }
  OwnedLibrary(const OwnedLibrary&) = delete;
  OwnedLibrary& operator=(const OwnedLibrary&) = delete;

  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  void reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }
  HMODULE release() {
    HMODULE kept = module_;
    module_ = nullptr;
    return kept;
  }

 private:
  HMODULE module_;
};

// A window's device context from GetDC, released to that window.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory device context from CreateCompatibleDC.
class MemoryDC {
 public:
  explicit MemoryDC(HDC compatibleWith) : dc_(CreateCompatibleDC(compatibleWith)) {}
  ~MemoryDC() {
    if (dc_) DeleteDC(dc_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  HDC release() {
    HDC kept = dc_;
    dc_ = nullptr;
    return kept;
  }

 private:
  HDC dc_;
};

// A GDI object (bitmap, brush, font, palette) deleted with DeleteObject.
template <typename T>
class GdiObject {
 public:
  explicit GdiObject(T object = nullptr) : object_(object) {}
  ~GdiObject() { reset(); }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  T get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(T object = nullptr) {
    if (object_) DeleteObject(object_);
    object_ = object;
  }
  T release() {
    T kept = object_;
    object_ = nullptr;
    return kept;
  }

 private:
  T object_;
};

// An object selected into a device context; the previous one goes back in.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The mouse captured for a window; released only if the window still holds it.
class MouseCapture {
 public:
  explicit MouseCapture(HWND window) : window_(window) { SetCapture(window); }
  ~MouseCapture() {
    if (GetCapture() == window_) ReleaseCapture();
  }
  MouseCapture(const MouseCapture&) = delete;
  MouseCapture& operator=(const MouseCapture&) = delete;

 private:
  HWND window_;
};

// A window timer, killed with its window's id.
class WindowTimer {
 public:
  WindowTimer(HWND window, UINT_PTR id, UINT milliseconds)
      : window_(window), id_(SetTimer(window, id, milliseconds, nullptr) ? id : 0) {}
  ~WindowTimer() { stop(); }
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  bool running() const { return id_ != 0; }
  void stop() {
    if (id_) KillTimer(window_, id_);
    id_ = 0;
  }

 private:
  HWND window_;
  UINT_PTR id_;
};

// An open registry key.
class RegistryKeyHandle {
 public:
  RegistryKeyHandle() = default;
  ~RegistryKeyHandle() { close(); }
  RegistryKeyHandle(const RegistryKeyHandle&) = delete;
  RegistryKeyHandle& operator=(const RegistryKeyHandle&) = delete;

  HKEY get() const { return key_; }
  // Where RegCreateKeyExA or RegOpenKeyExA stores the key.
  HKEY* receive() {
    close();
    return &key_;
  }
  explicit operator bool() const { return key_ != nullptr; }
  void close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};
