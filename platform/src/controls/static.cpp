// The static control: text, left, centred or right, wrapped between words
// (SS_LEFTNOWORDWRAP and SS_SIMPLE keep one line), or a picture: SS_ICON
// draws an icon and SS_BITMAP a bitmap set with STM_SETIMAGE (a dialog
// template's resource ordinal sets it too). A picture control takes the
// picture's size unless SS_CENTERIMAGE centres it in the control. With
// SS_NOTIFY a tap tells the parent with WM_COMMAND (id, STN_CLICKED).
#include <string>

#include "ce/winbase.h"
#include "controls/controls.h"
#include "kernel/not_implemented.h"
#include "resources/icons.h"

namespace ce::controls {
namespace {

// Window-extra slot 0 holds the font handle, and slot sizeof(LONG_PTR) holds the picture, so the
// two pointer-sized slots never overlap. PaintStatic reads this slot, and DrawnControlMessage is
// handed the same offset.
constexpr int kStaticFontField = 0;
constexpr int kImageField = sizeof(LONG_PTR);  // the icon or bitmap shown (not owned)
// Registered as cbWndExtra, so it must cover both slots. If it were smaller, the GetWindowLongPtrW
// and SetWindowLongPtrW calls at kImageField would land outside the window's extra bytes.
constexpr int kStaticExtra = 2 * sizeof(LONG_PTR);

// These five types are drawn as text. Any type that is neither text nor picture makes WM_CREATE
// fail.
bool TextKind(DWORD type) {
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
}

bool PictureKind(DWORD type) { return type == SS_ICON || type == SS_BITMAP; }

// Only the type bits of the style are kept. SetImage and STM_GETIMAGE compare them against the
// IMAGE_* kind they are given.
DWORD TypeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)) & SS_TYPEMASK; }

// The picture's size; nothing when the control has none or it is gone.
std::optional<SIZE> PictureSize(DWORD type, HANDLE image) {
  // A null handle gives no size. SetImage can then clear the picture without resizing the control,
  // and DrawPicture draws nothing.
  if (!image) return std::nullopt;
  if (type == SS_ICON) return ce::resources::IconSize(static_cast<HICON>(image));
  BITMAP bm{};
  // The handle only counts as a bitmap when GetObjectW fills the whole BITMAP. Anything less is
  // treated as a picture that is gone, and SetImage turns that into ERROR_INVALID_HANDLE.
  if (GetObjectW(image, sizeof bm, &bm) != sizeof bm) return std::nullopt;
  // A top-down bitmap stores a negative height, for example -32. It is reported as 32 so that blit
  // and resize sizes stay positive.
  return SIZE{bm.bmWidth, bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight};
}

// The picture sits at the client's top-left corner unless SS_CENTERIMAGE is set. In that case a
// 32-pixel picture in a 100-pixel-wide client starts at x = (100 - 32) / 2 = 34. A picture larger
// than the client gets a negative offset and is cut off on both sides.
void DrawPicture(HWND hwnd, HDC hdc, const RECT& client, DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  const auto image = reinterpret_cast<HANDLE>(GetWindowLongPtrW(hwnd, kImageField));
  const auto size = PictureSize(type, image);
  if (!size) return;
  int x = 0;
  int y = 0;
  if (style & SS_CENTERIMAGE) {
    x = (client.right - size->cx) / 2;
    y = (client.bottom - size->cy) / 2;
  }
  if (type == SS_ICON) {
    // Zero width and height ask DrawIconEx for the icon at its own size, which is the size
    // PictureSize measured.
    DrawIconEx(hdc, x, y, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  // A bitmap can only be a BitBlt source once it is selected into a memory DC that is compatible
  // with the target.
  HDC memory = CreateCompatibleDC(hdc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, image);
  // If the bitmap cannot be selected, nothing is drawn. The memory DC is still deleted below.
  if (old) {
    BitBlt(hdc, x, y, size->cx, size->cy, memory, 0, 0, SRCCOPY);
    // The old object is put back before DeleteDC so the caller's bitmap is not left selected into
    // a deleted DC. The caller still owns the bitmap.
    SelectObject(memory, old);
  }
  DeleteDC(memory);
}

void PaintStatic(HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // The whole client is filled first, so each paint erases the previous text or picture. Picture
  // kinds return straight after drawing.
  FillColor(hdc, client, kWindowColor);
  if (PictureKind(style & SS_TYPEMASK)) {
    DrawPicture(hwnd, hdc, client, style);
    EndPaint(hwnd, &ps);
    return;
  }
  auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, kStaticFontField));
  // A null font slot falls back to the stock system font. The previous font is kept so it can be
  // restored before EndPaint.
  HGDIOBJ oldFont = SelectObject(hdc, font ? font : GetStockObject(SYSTEM_FONT));
  SetBkMode(hdc, TRANSPARENT);
  // A disabled control paints its text in the grey text colour. TRANSPARENT keeps the fill made
  // above behind the glyphs.
  SetTextColor(hdc, IsWindowEnabled(hwnd) ? kTextColor : kGrayTextColor);
  // The buffer has room for the terminator. It is then shrunk to the count GetWindowTextW really
  // copied, which drops the terminator and allows for text that turned out shorter than its
  // reported length.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  UINT format = 0;
  // SS_LEFT and any other text type fall to the default: left aligned and wrapped between words.
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      format = DT_CENTER | DT_WORDBREAK;
      break;
    case SS_RIGHT:
      format = DT_RIGHT | DT_WORDBREAK;
      break;
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP:
      format = DT_LEFT | DT_SINGLELINE;
      break;
    default:
      format = DT_LEFT | DT_WORDBREAK;
  }
  // DT_VCENTER only takes effect on a single line. SS_CENTERIMAGE therefore turns a wrapped label
  // into one vertically centred line.
  if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  // Without SS_NOPREFIX, DrawTextW treats '&' as an underline marker.
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // A length of -1 tells DrawTextW the string is null-terminated.
  DrawTextW(hdc, text.c_str(), -1, &client, format);
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

// STM_SETIMAGE: the picture of the control's own kind; returns the one it
// replaces (the caller still owns both).
LRESULT SetImage(HWND hwnd, WPARAM kind, LPARAM image) {
  // The handle kind must match the control's own type. For example, IMAGE_BITMAP sent to an
  // SS_ICON control returns 0 with ERROR_INVALID_PARAMETER and changes nothing.
  const DWORD type = TypeOf(hwnd);
  const bool matches = (type == SS_ICON && kind == IMAGE_ICON) || (type == SS_BITMAP && kind == IMAGE_BITMAP);
  if (!matches) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto size = PictureSize(type, reinterpret_cast<HANDLE>(image));
  // A non-null handle whose size cannot be read is refused before anything is stored. A null
  // handle gets past this check and clears the picture.
  if (image && !size) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // SetWindowLongPtrW returns the previous slot value, and that becomes the return value.
  const LONG_PTR old = SetWindowLongPtrW(hwnd, kImageField, image);
  // The control is resized to the picture only when the picture is not centred. Clearing with a
  // null handle keeps the current size.
  if (size && !(GetWindowLongW(hwnd, GWL_STYLE) & SS_CENTERIMAGE)) {
    SetWindowPos(hwnd, nullptr, 0, 0, size->cx, size->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The style comes from the CREATESTRUCTW. Returning -1 makes window creation fail for
      // frames, rectangles and other unsupported types.
      const DWORD type = reinterpret_cast<const CREATESTRUCTW*>(lParam)->style & SS_TYPEMASK;
      if (!TextKind(type) && !PictureKind(type)) {
        ce::kernel::NotImplemented("static style (frames and rectangles)");
        return -1;
      }
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETIMAGE:
      return SetImage(hwnd, wParam, lParam);
    // The stored handle is returned only when the requested kind matches the control's type.
    // Otherwise the result is 0.
    case STM_GETIMAGE: {
      const DWORD type = TypeOf(hwnd);
      if ((type == SS_ICON && wParam == IMAGE_ICON) || (type == SS_BITMAP && wParam == IMAGE_BITMAP)) {
        return GetWindowLongPtrW(hwnd, kImageField);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      // Only button release counts as a tap. The parent gets the control id in LOWORD, STN_CLICKED
      // in HIWORD and the control's handle in lParam.
      if (GetWindowLongW(hwnd, GWL_STYLE) & SS_NOTIFY) {
        SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    default:
      // Every other message, including painting and font handling, goes to DrawnControlMessage
      // together with the font slot and PaintStatic.
      return DrawnControlMessage(hwnd, message, wParam, lParam, kStaticFontField, PaintStatic);
  }
}

}  // namespace

void RegisterStatic() {
  WNDCLASSW wc{};
  // CS_GLOBALCLASS registers the class for every module. The result of RegisterClassW is not
  // checked.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = StaticProc;
  wc.cbWndExtra = kStaticExtra;
  wc.lpszClassName = kStaticClass;
  RegisterClassW(&wc);
}

}  // namespace ce::controls
