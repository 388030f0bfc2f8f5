/*
 * Reads a home layout from a device file or from XML text into a HomeLayout, using a synchronous
 * MSXML DOM that neither resolves externals nor validates. ReadHomeFile first probes the path with
 * CreateFileW so that an unreadable file gets a specific reason. Both entry points then hand the
 * loaded document to Read. Read requires the root to be "home" and collects the first kMaxPlugins
 * plugin elements, keeping only those whose clsid attribute converts to a CLSID. Every failure
 * path stores a reason in the optional `why` and leaves `out` unchanged.
 */
#include "home_layout.h"

#include <algorithm>

#include "ce/kernel/file.h"
#include "ce/msxml.h"
#include "ce/oleauto.h"
#include "common/bstr.h"
#include "common/com_ptr.h"

namespace home {
namespace {

using suite::Bstr;
using suite::ComPtr;
using suite::OutBstr;

void Say(std::wstring* why, std::wstring text) {
  // A null `why` means the caller wants no reason, so the text is dropped.
  if (why) *why = std::move(text);
}

// Why the file cannot be opened for reading, in words; empty when it can.
std::wstring Unreadable(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // If the file opens, it is readable; the handle is closed again and the empty reason means
  // success.
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return L"the file is missing";
  if (error == ERROR_SHARING_VIOLATION) return L"the file is in use";
  // Any other error has no wording of its own, so the reason carries its number.
  if (error != ERROR_ACCESS_DENIED) return L"the file cannot be read (error " + std::to_wstring(error) + L")";
  // The listing tells what the entry is itself, a link never followed.
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(path, &data);
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  // A reparse point that the listing sees but whose target's attributes cannot be fetched is
  // reported as a link that leads nowhere usable.
  if (find != INVALID_HANDLE_VALUE && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
    return L"it is a link that leads out of the device or nowhere, which is not followed";
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return L"it is a folder, not a file";
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HOST_SPECIAL) != 0)
    return L"it is no file that holds data (a pipe, a socket or a device)";
  // Access was denied and none of the special cases applied.
  return L"the file may not be read";
}

// The attribute's text; nothing when it is missing or longer than `limit`.
bool Attribute(IXMLDOMNode* node, const wchar_t* name, std::size_t limit, std::wstring& out) {
  ComPtr<IXMLDOMElement> element;
  // A node that is not an element has no attributes and counts as missing.
  if (node->QueryInterface(IID_IXMLDOMElement, element.PutVoid()) != S_OK) return false;
  Bstr attribute(name);
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = element->getAttribute(attribute.Get(), &value);
  bool ok = false;
  // A missing attribute comes back as something other than S_OK or as a non-string variant, so
  // both are refused here.
  if (hr == S_OK && value.vt == VT_BSTR && value.bstrVal != nullptr) {
    const UINT length = SysStringLen(value.bstrVal);
    // The limit is inclusive. With a limit of 38, a 38-character braced CLSID passes and a
    // 39-character value is refused, leaving `out` untouched.
    if (length <= limit) {
      out.assign(value.bstrVal, length);
      ok = true;
    }
  }
  // The variant is cleared on every path, which frees any string it holds.
  VariantClear(&value);
  return ok;
}

// Calls `each` for the nodes the query selects, at most `limit` of them.
template <typename Each>
void ForEachNode(IXMLDOMDocument* doc, const wchar_t* query, std::size_t limit, Each each) {
  ComPtr<IXMLDOMNodeList> list;
  Bstr text(query);
  if (doc->selectNodes(text.Get(), list.Put()) != S_OK || !list) return;
  LONG length = 0;
  if (list->get_length(&length) != S_OK || length <= 0) return;
  // The cap counts selected nodes, not accepted ones. With 40 plugin elements and a limit of 32,
  // only the first 32 in document order are visited, even if some of them are later skipped.
  const LONG count = std::min<LONG>(length, static_cast<LONG>(limit));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IXMLDOMNode> node;
    // An item that cannot be fetched is skipped without ending the loop.
    if (list->get_item(i, node.Put()) == S_OK && node) each(node.Get());
  }
}

bool RootIs(IXMLDOMDocument* doc, const wchar_t* wanted) {
  ComPtr<IXMLDOMElement> root;
  if (doc->get_documentElement(root.Put()) != S_OK || !root) return false;
  OutBstr name;
  if (root->get_tagName(name.Put()) != S_OK) return false;
  // The compare uses the string's stored length, so the tag must equal `wanted` exactly, not
  // merely start with it.
  return name.Get() != nullptr && std::wstring_view(name.Get(), SysStringLen(name.Get())) == wanted;
}

bool Read(IXMLDOMDocument* doc, HomeLayout& out, std::wstring* why) {
  if (!RootIs(doc, L"home")) {
    Say(why, L"the root element is not \"home\"");
    return false;
  }
  HomeLayout read;
  // The query matches plugin elements at any depth below a home element. Duplicate CLSIDs are all
  // kept, in document order.
  ForEachNode(doc, L"//home//plugin", kMaxPlugins, [&](IXMLDOMNode* node) {
    LayoutPlugin plugin;
    // A braced CLSID has 38 characters; a longer value is not one.
    if (!Attribute(node, L"clsid", 38, plugin.clsidText)) return;
    if (CLSIDFromString(plugin.clsidText.c_str(), &plugin.clsid) != S_OK) return;
    read.plugins.push_back(std::move(plugin));
  });
  // Plug-ins are gathered in a local layout, so `out` is replaced only as a whole.
  out = std::move(read);
  return true;
}

ComPtr<IXMLDOMDocument> NewDocument() {
  ComPtr<IXMLDOMDocument> doc;
  // If creation fails, `doc` stays empty; both callers check for that.
  CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, doc.PutVoid());
  if (doc) {
    // With async off, load returns only when parsing is finished, so `loaded` is final when it is
    // tested.
    doc->put_async(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
  }
  return doc;
}

}  // namespace

bool ReadHomeFile(const wchar_t* path, HomeLayout& out, std::wstring* why) {
  // A null path and an empty path are both refused before any file access.
  if (path == nullptr || *path == L'\0') {
    Say(why, L"no file is named");
    return false;
  }
  // Probing first gives a reason the parser's bare failure flag could not give.
  if (std::wstring unreadable = Unreadable(path); !unreadable.empty()) {
    Say(why, std::move(unreadable));
    return false;
  }
  ComPtr<IXMLDOMDocument> doc = NewDocument();
  if (!doc) {
    Say(why, L"no XML document could be made");
    return false;
  }
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocString(path);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  // Only the `loaded` flag decides success; the HRESULT is not consulted.
  doc->load(source, &loaded);
  VariantClear(&source);
  if (loaded != VARIANT_TRUE) {
    Say(why, L"the file is not well-formed XML");
    return false;
  }
  return Read(doc.Get(), out, why);
}

bool ReadHomeText(std::wstring_view text, HomeLayout& out, std::wstring* why) {
  ComPtr<IXMLDOMDocument> doc = NewDocument();
  if (!doc) {
    Say(why, L"no XML document could be made");
    return false;
  }
  // Text goes straight to the parser, with no file checks, so the only failures are document
  // creation, malformed XML and a wrong root.
  Bstr xml(text);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  doc->loadXML(xml.Get(), &loaded);
  if (loaded != VARIANT_TRUE) {
    Say(why, L"the text is not well-formed XML");
    return false;
  }
  return Read(doc.Get(), out, why);
}

}  // namespace home
