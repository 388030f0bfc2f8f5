// The document object model over libxml2. Every node wrapper holds the tree
// it belongs to and a reference on its document object; wrappers are made
// on demand, so two wrappers may stand for one node.
#include "com/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <strings.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ce/kernel/file.h"
#include "ce/msxml.h"
#include "ce/winbase.h"
#include "com/xml_tree.h"

namespace ce::com {

namespace {

// Hands a wrapper's own state to the document code (never leaves it).
DEFINE_GUID(kIidNodeBase, 0x6A1E0C11, 0x3B52, 0x4E07, 0x9D, 0x41, 0x52, 0x7C, 0x0B, 0x33, 0xA9, 0x10);

// Files larger than this are refused rather than read into memory.
constexpr DWORD kMaxFileBytes = 32u * 1024u * 1024u;

// Hands libxml2 a view of the string's bytes, so the pointer is valid only while `text` lives
// unchanged; C below does the reverse cast and copies nothing.
const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
const char* C(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// Builds "prefix:local" only for elements and attributes whose namespace has a prefix: an element
// "item" bound to prefix "a" gives "a:item", an unprefixed one gives "item", and a node with no
// name gives an empty string. Attribute lookups compare against this form, so a caller must pass
// the prefix exactly as written.
std::string QualifiedName(xmlNodePtr node) {
  std::string name = node->name != nullptr ? C(node->name) : "";
  if (node->ns != nullptr && node->ns->prefix != nullptr &&
      (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)) {
    name = std::string(C(node->ns->prefix)) + ":" + name;
  }
  return name;
}

// Both entity nodes and entity declarations map to NODE_ENTITY, and DTD nodes map to
// NODE_DOCUMENT_TYPE. Any libxml2 type not listed, such as a namespace declaration, becomes
// NODE_INVALID, which Visible uses to hide it.
DOMNodeType TypeOf(xmlNodePtr node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
      return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
      return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
      return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
      return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
      return NODE_ENTITY;
    case XML_PI_NODE:
      return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
      return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
      return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE:
      return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE:
      return NODE_NOTATION;
    default:
      return NODE_INVALID;
  }
}

// The four node kinds whose own content is their whole text. NodeValue, PutNodeValue and PutText
// use it to decide whether text is set directly or by replacing children.
bool HoldsText(xmlNodePtr node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
         node->type == XML_PI_NODE;
}

// Nodes the tree shows: not the document type declaration and its entity
// declarations, and nothing below an entity reference (that content
// belongs to the declaration and is read through the reference's text).
bool Visible(xmlNodePtr node) {
  // A node is hidden if its type is unmapped, if it is the DTD or an entity declaration, or if it
  // sits directly under an entity declaration. Only the parent is checked, not deeper ancestors.
  return TypeOf(node) != NODE_INVALID && node->type != XML_DTD_NODE && node->type != XML_ENTITY_DECL &&
         (node->parent == nullptr || node->parent->type != XML_ENTITY_DECL);
}

// Walks forward through `next` past hidden nodes and returns the first shown one, or null when the
// chain runs out. Passing null returns null.
xmlNodePtr FirstVisible(xmlNodePtr node) {
  while (node != nullptr && !Visible(node)) node = node->next;
  return node;
}

// The mirror of FirstVisible: walks backward through `prev`, which get_lastChild and
// get_previousSibling rely on.
xmlNodePtr LastVisible(xmlNodePtr node) {
  while (node != nullptr && !Visible(node)) node = node->prev;
  return node;
}

// The first child, unless the node's children are not shown.
xmlNodePtr ChildrenOf(xmlNodePtr node) {
  // An entity reference's children are the declaration's content, so they are reported as none.
  // Every child walk in this file starts here, except the document's, which reads its children
  // directly.
  if (node->type == XML_ENTITY_REF_NODE) return nullptr;
  return node->children;
}

// Appends without merging neighbouring text nodes (libxml2's own append
// frees a merged node, which a wrapper may still hold).
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
  // The child must already be detached, with no parent and no siblings linked to it. Otherwise the
  // old list would keep pointing at it. `prev` is taken from the old last child before
  // `parent->last` moves, and the first append into an empty parent also sets `children`.
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last != nullptr) {
    parent->last->next = child;
  } else {
    parent->children = child;
  }
  parent->last = child;
}

// Detaches the children of an element or attribute into the floating set.
void FloatChildren(XmlTree& tree, xmlNodePtr node) {
  // `next` is saved before the links are cleared, because clearing them ends the walk. Each child
  // goes to tree.Float rather than being freed, and the node is left with no children at all.
  xmlNodePtr child = node->children;
  while (child != nullptr) {
    xmlNodePtr next = child->next;
    child->parent = nullptr;
    child->prev = child->next = nullptr;
    tree.Float(child);
    child = next;
  }
  node->children = node->last = nullptr;
}

// Replaces the content of an element or attribute by one text node.
HRESULT ReplaceWithText(XmlTree& tree, xmlNodePtr node, const std::string& text) {
  // The new text node is made before the old children are detached. A failed allocation therefore
  // returns E_OUTOFMEMORY with the content untouched. Empty text makes no node, so the element or
  // attribute ends with no children.
  xmlNodePtr textNode = nullptr;
  if (!text.empty()) {
    textNode = xmlNewDocTextLen(tree.doc, X(text), static_cast<int>(text.size()));
    if (textNode == nullptr) return E_OUTOFMEMORY;
  }
  FloatChildren(tree, node);
  if (textNode != nullptr) LinkLast(node, textNode);
  return S_OK;
}

// Returns the first attribute whose qualified name equals `name`, or null for a non-element or no
// match. "a:id" matches only an attribute with prefix "a", never an unprefixed "id".
xmlAttrPtr FindAttribute(xmlNodePtr element, const std::string& name) {
  if (element->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == name) return a;
  }
  return nullptr;
}

// The value of encoding="..." in an XML declaration's data, or empty.
std::string DeclaredEncoding(const std::string& data) {
  // Finds the first "encoding", then the first quote of either kind after it, then the next copy
  // of that same quote. For `<?xml version="1.0" encoding='ISO-8859-1'`, `at` is the single quote
  // before ISO and the result is ISO-8859-1. A missing keyword or missing quote gives an empty
  // string.
  const std::size_t key = data.find("encoding");
  if (key == std::string::npos) return {};
  std::size_t at = data.find_first_of("\"'", key);
  if (at == std::string::npos) return {};
  const std::size_t end = data.find(data[at], at + 1);
  if (end == std::string::npos) return {};
  return data.substr(at + 1, end - at - 1);
}

// Reads the whole file in one ReadFile call. A high size word other than zero means the file is 4
// GiB or more, and it is refused like anything over kMaxFileBytes. A GetFileSize failure returns
// INVALID_FILE_SIZE, which also exceeds the limit and gives E_OUTOFMEMORY. A short read gives
// E_FAIL. The handle is closed on every path after it opens.
HRESULT ReadDeviceFile(const std::wstring& path, std::string& out) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  HRESULT hr = S_OK;
  if (high != 0 || size > kMaxFileBytes) {
    hr = E_OUTOFMEMORY;
  } else {
    out.resize(size);
    DWORD read = 0;
    if (size != 0 && (!ReadFile(file, out.data(), size, &read, nullptr) || read != size)) hr = E_FAIL;
  }
  CloseHandle(file);
  return hr;
}

// Sizes that do not fit a DWORD are refused before the file is touched. CREATE_ALWAYS truncates an
// existing file, so zero bytes leaves an empty file. A failed or short write reports the system
// error, or E_FAIL when the last error reads as success.
HRESULT WriteDeviceFile(const std::wstring& path, const char* bytes, std::size_t size) {
  if (size > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  HRESULT hr = S_OK;
  if (size != 0 && (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) || written != size)) {
    hr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) hr = E_FAIL;
  }
  CloseHandle(file);
  return hr;
}

// Installed as the XPath context's structured error handler, so a bad expression produces no
// output and Select judges it by the result alone.
void IgnoreError(void* /*data*/, xmlErrorPtr /*error*/) {}

class DocumentImpl;

// What every node wrapper (and the document itself) knows and does.
class NodeBase {
 public:
  // The constructor takes a reference on `owner` when it is not null, and the destructor drops it.
  // Any wrapper therefore keeps its document object alive.
  NodeBase(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, xmlNodePtr node);
  virtual ~NodeBase();
  NodeBase(const NodeBase&) = delete;
  NodeBase& operator=(const NodeBase&) = delete;

  // The identity IUnknown of the concrete object. BaseOf's callers release the reference it added
  // through this.
  virtual IUnknown* Unknown() = 0;

  // The tree the node belongs to. RemoveChild and AppendChild compare it to tell whether a node
  // comes from the same document.
  const std::shared_ptr<XmlTree>& Tree() const { return tree_; }
  xmlNodePtr Node() const { return node_; }

  HRESULT NodeName(BSTR* name);
  HRESULT NodeValue(VARIANT* value);
  HRESULT PutNodeValue(const VARIANT& value);
  HRESULT NodeType(DOMNodeType* type);
  HRESULT Relative(xmlNodePtr relative, IXMLDOMNode** out);
  HRESULT ChildNodes(IXMLDOMNodeList** children);
  HRESULT Attributes(IXMLDOMNamedNodeMap** attributes);
  HRESULT RemoveChild(IXMLDOMNode* child, IXMLDOMNode** removed);
  HRESULT AppendChild(IXMLDOMNode* child, IXMLDOMNode** appended);
  HRESULT HasChildNodes(VARIANT_BOOL* has);
  HRESULT OwnerDocument(IXMLDOMDocument** document);
  HRESULT CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone);
  HRESULT Text(BSTR* text);
  HRESULT PutText(BSTR text);
  HRESULT Xml(BSTR* xml);
  HRESULT Select(BSTR query, std::vector<xmlNodePtr>& found);
  HRESULT SelectNodes(BSTR query, IXMLDOMNodeList** result);
  HRESULT SelectSingleNode(BSTR query, IXMLDOMNode** result);

 protected:
  // The document is not its own owner; a self-reference would keep it alive forever. OwnerOf fills
  // the gap where a document is needed.
  DocumentImpl* owner_;  // null for the document itself
  // Shared, so the tree outlives a load that replaces the document's tree for as long as any
  // wrapper of it remains.
  std::shared_ptr<XmlTree> tree_;
  xmlNodePtr node_;
};

// Wraps a node of `tree` as an IXMLDOMNode; the document node of the
// document's current tree is the document object itself.
HRESULT WrapNode(DocumentImpl* document, const std::shared_ptr<XmlTree>& tree, xmlNodePtr node, REFIID iid, void** out);

// Reaches the NodeBase of a wrapper through the private interface ID. An interface implemented
// elsewhere refuses it and yields null. On success the QueryInterface has added a reference, which
// the caller must drop with Unknown()->Release().
NodeBase* BaseOf(IXMLDOMNode* node) {
  if (node == nullptr) return nullptr;
  void* base = nullptr;
  if (FAILED(node->QueryInterface(kIidNodeBase, &base))) return nullptr;
  return static_cast<NodeBase*>(base);
}

// One atomic count per object, starting at 1 for the creator. The object deletes itself when the
// count reaches zero. The pattern everywhere is create, QueryInterface, then Release the creator's
// reference.
template <typename Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~RefCounted() = default;

  // QueryInterface of an object that answers IUnknown and its one interface.
  HRESULT QueryOwn(REFIID iid, REFIID own, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, own)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// A fixed list of nodes (a selection or the children at the time asked).
class NodeList final : public RefCounted<IXMLDOMNodeList> {
 public:
  // The nodes are raw pointers fixed at construction, so later changes to the tree do not alter
  // the list. The constructor takes a reference on `owner`, which must not be null.
  NodeList(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, std::vector<xmlNodePtr> nodes);
  ~NodeList() override;

  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryOwn(iid, IID_IXMLDOMNodeList, object); }
  HRESULT get_item(LONG index, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    // Negative indexes are checked before the cast; otherwise -1 would become a huge unsigned
    // value. Out of range gives S_FALSE with a null node.
    if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return S_FALSE;
    // Each call wraps anew, so asking twice for one index gives two distinct wrappers of one node.
    return WrapNode(owner_, tree_, nodes_[static_cast<std::size_t>(index)], IID_IXMLDOMNode,
                    reinterpret_cast<void**>(node));
  }
  HRESULT get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    *length = static_cast<LONG>(nodes_.size());
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    // `next_` is a cursor shared by all callers of this list; it only moves forward until reset.
    if (next_ >= nodes_.size()) return S_FALSE;
    return WrapNode(owner_, tree_, nodes_[next_++], IID_IXMLDOMNode, reinterpret_cast<void**>(node));
  }
  HRESULT reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  DocumentImpl* owner_;
  std::shared_ptr<XmlTree> tree_;
  std::vector<xmlNodePtr> nodes_;
  std::size_t next_ = 0;
};

// The attributes of one element, read live.
class AttributeMap final : public RefCounted<IXMLDOMNamedNodeMap> {
 public:
  // Holds the element and its tree and reads `properties` on every call. Attributes added or
  // removed after the map is made show up in it.
  AttributeMap(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, xmlNodePtr element);
  ~AttributeMap() override;

  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryOwn(iid, IID_IXMLDOMNamedNodeMap, object); }
  HRESULT getNamedItem(BSTR name, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    std::string utf8;
    // The name is matched against qualified names, so a prefixed attribute needs its prefix.
    if (!Utf8FromBstr(name, utf8)) return E_INVALIDARG;
    xmlAttrPtr found = FindAttribute(element_, utf8);
    if (found == nullptr) return S_FALSE;
    return WrapNode(owner_, tree_, reinterpret_cast<xmlNodePtr>(found), IID_IXMLDOMNode,
                    reinterpret_cast<void**>(node));
  }
  HRESULT get_item(LONG index, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    LONG i = 0;
    // Counts along the attribute chain. A negative or too-large index never matches and falls
    // through to S_FALSE.
    for (xmlAttrPtr a = element_->properties; a != nullptr; a = a->next, ++i) {
      if (i == index) {
        return WrapNode(owner_, tree_, reinterpret_cast<xmlNodePtr>(a), IID_IXMLDOMNode,
                        reinterpret_cast<void**>(node));
      }
    }
    return S_FALSE;
  }
  HRESULT get_length(LONG* length) override {
    if (length == nullptr) return E_POINTER;
    LONG count = 0;
    for (xmlAttrPtr a = element_->properties; a != nullptr; a = a->next) ++count;
    *length = count;
    return S_OK;
  }

 private:
  DocumentImpl* owner_;
  std::shared_ptr<XmlTree> tree_;
  xmlNodePtr element_;
};

// Any node but the document. One object serves every node interface; which
// ones it answers to depends on the node's type.
class NodeImpl final : public RefCounted<IXMLDOMElement>,
                       public IXMLDOMAttribute,
                       public IXMLDOMText,
                       public IXMLDOMProcessingInstruction,
                       public NodeBase {
 public:
  // Wrappers are made only through WrapNode, which never passes the document node of the current
  // tree.
  NodeImpl(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, xmlNodePtr node)
      : NodeBase(owner, std::move(tree), node) {}

  // The IXMLDOMElement base is the identity used for IUnknown and IXMLDOMNode, whatever the node's
  // type.
  IUnknown* Unknown() override { return AsNode(); }
  IXMLDOMNode* AsNode() { return static_cast<IXMLDOMElement*>(this); }
  // Attributes hang off their element's property list, not its children. Parent and sibling
  // queries return nothing for them.
  bool InTree() const { return node_->type != XML_ATTRIBUTE_NODE; }

  // The type-specific interfaces are answered only for matching node types. A comment node answers
  // IXMLDOMNode but refuses IXMLDOMText, and a text node refuses IXMLDOMElement.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const DOMNodeType type = TypeOf(node_);
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IXMLDOMNode)) {
      *object = AsNode();
    } else if (IsEqualIID(iid, kIidNodeBase)) {
      *object = static_cast<NodeBase*>(this);
    } else if (IsEqualIID(iid, IID_IXMLDOMElement) && type == NODE_ELEMENT) {
      *object = static_cast<IXMLDOMElement*>(this);
    } else if (IsEqualIID(iid, IID_IXMLDOMAttribute) && type == NODE_ATTRIBUTE) {
      *object = static_cast<IXMLDOMAttribute*>(this);
    } else if (IsEqualIID(iid, IID_IXMLDOMText) && (type == NODE_TEXT || type == NODE_CDATA_SECTION)) {
      *object = static_cast<IXMLDOMText*>(this);
    } else if (IsEqualIID(iid, IID_IXMLDOMProcessingInstruction) && type == NODE_PROCESSING_INSTRUCTION) {
      *object = static_cast<IXMLDOMProcessingInstruction*>(this);
    } else {
      return E_NOINTERFACE;
    }
    // The four interface bases each declare AddRef. Naming the RefCounted base keeps one counter
    // for the whole object.
    RefCounted<IXMLDOMElement>::AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return RefCounted<IXMLDOMElement>::AddRef(); }
  ULONG Release() override { return RefCounted<IXMLDOMElement>::Release(); }

  HRESULT get_nodeName(BSTR* name) override { return NodeName(name); }
  HRESULT get_nodeValue(VARIANT* value) override { return NodeValue(value); }
  HRESULT put_nodeValue(VARIANT value) override { return PutNodeValue(value); }
  HRESULT get_nodeType(DOMNodeType* type) override { return NodeType(type); }
  // Attributes have no parent or siblings in the tree's sense.
  HRESULT get_parentNode(IXMLDOMNode** parent) override { return Relative(InTree() ? node_->parent : nullptr, parent); }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(children); }
  // ChildrenOf returns null for an entity reference, so its first child is reported as none.
  HRESULT get_firstChild(IXMLDOMNode** child) override { return Relative(FirstVisible(ChildrenOf(node_)), child); }
  HRESULT get_lastChild(IXMLDOMNode** child) override {
    // The null check on ChildrenOf comes first because `last` of an entity reference may be set
    // even though its children are hidden.
    return Relative(ChildrenOf(node_) != nullptr ? LastVisible(node_->last) : nullptr, child);
  }
  HRESULT get_previousSibling(IXMLDOMNode** sibling) override {
    return Relative(InTree() ? LastVisible(node_->prev) : nullptr, sibling);
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    return Relative(InTree() ? FirstVisible(node_->next) : nullptr, sibling);
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(attributes); }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override { return RemoveChild(child, removed); }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) override { return AppendChild(child, appended); }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override { return HasChildNodes(has); }
  HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return OwnerDocument(document); }
  HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return CloneNode(deep, clone); }
  HRESULT get_text(BSTR* text) override { return Text(text); }
  HRESULT put_text(BSTR text) override { return PutText(text); }
  HRESULT get_xml(BSTR* xml) override { return Xml(xml); }
  HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) override { return SelectNodes(query, result); }
  HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override { return SelectSingleNode(query, result); }

  // Element.
  HRESULT get_tagName(BSTR* name) override { return NodeName(name); }
  // A missing attribute yields VT_NULL with S_FALSE. A found one yields its text content as a
  // BSTR. A non-element finds nothing, because FindAttribute returns null for it.
  HRESULT getAttribute(BSTR name, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    VariantInit(value);
    std::string utf8;
    if (!Utf8FromBstr(name, utf8)) return E_INVALIDARG;
    xmlAttrPtr found = FindAttribute(node_, utf8);
    if (found == nullptr) {
      value->vt = VT_NULL;
      return S_FALSE;
    }
    xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(found));
    BSTR result = BstrFromXml(text);
    xmlFree(text);
    if (result == nullptr) return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = result;
    return S_OK;
  }
  HRESULT setAttribute(BSTR name, VARIANT value) override {
    std::string utf8Name, utf8Value;
    // The name must be non-empty and pass libxml2's name check; otherwise the call gives E_FAIL
    // before the value is converted.
    if (!Utf8FromBstr(name, utf8Name) || utf8Name.empty() || xmlValidateName(X(utf8Name), 0) != 0) return E_FAIL;
    VARIANT text;
    VariantInit(&text);
    // Any variant the system can coerce to a string is accepted. A VT_I4 of 42 is stored as "42".
    HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
    if (FAILED(hr)) return hr;
    const bool ok = Utf8FromBstr(text.bstrVal, utf8Value);
    VariantClear(&text);
    if (!ok) return E_INVALIDARG;
    xmlAttrPtr attribute = FindAttribute(node_, utf8Name);
    // A new attribute starts with no value and gets its text from ReplaceWithText. If that fails,
    // the new attribute stays on the element with no value.
    if (attribute == nullptr) {
      attribute = xmlNewProp(node_, X(utf8Name), nullptr);
      if (attribute == nullptr) return E_OUTOFMEMORY;
    }
    // An existing attribute's old text children are floated, not freed, so wrappers still held on
    // them stay usable.
    return ReplaceWithText(*tree_, reinterpret_cast<xmlNodePtr>(attribute), utf8Value);
  }
  HRESULT removeAttribute(BSTR name) override {
    std::string utf8;
    if (!Utf8FromBstr(name, utf8)) return E_INVALIDARG;
    xmlAttrPtr found = FindAttribute(node_, utf8);
    if (found == nullptr) return S_FALSE;
    // Kept floating: a wrapper on the attribute may still be held.
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(found));
    tree_->Float(reinterpret_cast<xmlNodePtr>(found));
    return S_OK;
  }

  // Attribute.
  HRESULT get_name(BSTR* name) override { return NodeName(name); }
  HRESULT get_value(VARIANT* value) override { return NodeValue(value); }
  HRESULT put_value(VARIANT value) override { return PutNodeValue(value); }

  // Text and processing instruction.
  HRESULT get_data(BSTR* data) override { return Text(data); }
  HRESULT put_data(BSTR data) override { return PutText(data); }
  HRESULT get_target(BSTR* target) override { return NodeName(target); }

 private:
  ~NodeImpl() override = default;
};

// The document: its own node plus loading, saving and node creation.
class DocumentImpl final : public RefCounted<IXMLDOMDocument>, public IObjectSafety, public NodeBase {
 public:
  // The document's node is the root of the tree it starts with. Replace moves both together on
  // load.
  explicit DocumentImpl(std::shared_ptr<XmlTree> tree) : NodeBase(nullptr, tree, tree->Root()) {}

  IUnknown* Unknown() override { return static_cast<IXMLDOMDocument*>(this); }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // IXMLDOMNode and IXMLDOMDocument hand out the same pointer, which keeps the document's
    // identity single. WrapNode relies on this when it returns the document for its own node.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IXMLDOMNode) || IsEqualIID(iid, IID_IXMLDOMDocument)) {
      *object = static_cast<IXMLDOMDocument*>(this);
    } else if (IsEqualIID(iid, IID_IObjectSafety)) {
      *object = static_cast<IObjectSafety*>(this);
    } else if (IsEqualIID(iid, kIidNodeBase)) {
      *object = static_cast<NodeBase*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return RefCounted<IXMLDOMDocument>::AddRef(); }
  ULONG Release() override { return RefCounted<IXMLDOMDocument>::Release(); }

  HRESULT get_nodeName(BSTR* name) override { return NodeName(name); }
  HRESULT get_nodeValue(VARIANT* value) override { return NodeValue(value); }
  HRESULT put_nodeValue(VARIANT value) override { return PutNodeValue(value); }
  HRESULT get_nodeType(DOMNodeType* type) override { return NodeType(type); }
  // The document has no parent or siblings. These report S_FALSE with a null result.
  HRESULT get_parentNode(IXMLDOMNode** parent) override { return Relative(nullptr, parent); }
  HRESULT get_childNodes(IXMLDOMNodeList** children) override { return ChildNodes(children); }
  // The document node is never an entity reference, so its children are read without ChildrenOf.
  HRESULT get_firstChild(IXMLDOMNode** child) override { return Relative(FirstVisible(node_->children), child); }
  HRESULT get_lastChild(IXMLDOMNode** child) override { return Relative(LastVisible(node_->last), child); }
  HRESULT get_previousSibling(IXMLDOMNode** sibling) override { return Relative(nullptr, sibling); }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return Relative(nullptr, sibling); }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override { return Attributes(attributes); }
  HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override { return RemoveChild(child, removed); }
  HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** appended) override { return AppendChild(child, appended); }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override { return HasChildNodes(has); }
  HRESULT get_ownerDocument(IXMLDOMDocument** document) override { return OwnerDocument(document); }
  HRESULT cloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) override { return CloneNode(deep, clone); }
  HRESULT get_text(BSTR* text) override { return Text(text); }
  HRESULT put_text(BSTR text) override { return PutText(text); }
  HRESULT get_xml(BSTR* xml) override { return Xml(xml); }
  HRESULT selectNodes(BSTR query, IXMLDOMNodeList** result) override { return SelectNodes(query, result); }
  HRESULT selectSingleNode(BSTR query, IXMLDOMNode** result) override { return SelectSingleNode(query, result); }

  // Gives the tree's root element as IXMLDOMElement, or S_FALSE when the document has none yet.
  HRESULT get_documentElement(IXMLDOMElement** element) override {
    if (element == nullptr) return E_POINTER;
    *element = nullptr;
    xmlNodePtr root = xmlDocGetRootElement(tree_->doc);
    if (root == nullptr) return S_FALSE;
    return WrapNode(this, tree_, root, IID_IXMLDOMElement, reinterpret_cast<void**>(element));
  }
  // Makes a node of the document and hands it out through the interface asked for.
  template <class Interface>
  HRESULT CreateWrapped(DOMNodeType kind, BSTR name, BSTR data, REFIID iid, Interface** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    xmlNodePtr node = nullptr;
    const HRESULT hr = Create(kind, name, data, node);
    if (FAILED(hr)) return hr;
    return WrapNode(this, tree_, node, iid, reinterpret_cast<void**>(out));
  }
  HRESULT createElement(BSTR tagName, IXMLDOMElement** element) override {
    return CreateWrapped(NODE_ELEMENT, tagName, nullptr, IID_IXMLDOMElement, element);
  }
  HRESULT createTextNode(BSTR data, IXMLDOMText** text) override {
    return CreateWrapped(NODE_TEXT, nullptr, data, IID_IXMLDOMText, text);
  }
  HRESULT createAttribute(BSTR name, IXMLDOMAttribute** attribute) override {
    return CreateWrapped(NODE_ATTRIBUTE, name, nullptr, IID_IXMLDOMAttribute, attribute);
  }
  HRESULT createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** instruction) override {
    return CreateWrapped(NODE_PROCESSING_INSTRUCTION, target, data, IID_IXMLDOMProcessingInstruction, instruction);
  }
  // The type arrives as any variant convertible to a 32-bit integer, and the namespace argument is
  // ignored. Values Create does not handle, such as NODE_ENTITY_REFERENCE or
  // NODE_DOCUMENT_FRAGMENT, return E_INVALIDARG.
  HRESULT createNode(VARIANT type, BSTR name, BSTR /*namespaceURI*/, IXMLDOMNode** node) override {
    if (node == nullptr) return E_POINTER;
    *node = nullptr;
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, &type, 0, VT_I4))) return E_INVALIDARG;
    return CreateWrapped(static_cast<DOMNodeType>(number.lVal), name, nullptr, IID_IXMLDOMNode, node);
  }

  // Only a path string is accepted. A read failure and a parse failure both end in Replace with no
  // tree. The document is then left empty, and the call returns S_FALSE with `*successful` false.
  // The parser picks the encoding itself (null).
  HRESULT load(VARIANT source, VARIANT_BOOL* successful) override {
    if (successful != nullptr) *successful = VARIANT_FALSE;
    if (source.vt != VT_BSTR || source.bstrVal == nullptr) return E_INVALIDARG;
    std::string bytes;
    std::shared_ptr<XmlTree> parsed;
    if (SUCCEEDED(ReadDeviceFile(std::wstring(source.bstrVal, SysStringLen(source.bstrVal)), bytes))) {
      parsed = ParseXmlTree(bytes.data(), bytes.size(), nullptr);
    }
    return Replace(std::move(parsed), successful);
  }
  HRESULT loadXML(BSTR xml, VARIANT_BOOL* successful) override {
    if (successful != nullptr) *successful = VARIANT_FALSE;
    std::string utf8;
    std::shared_ptr<XmlTree> parsed;
    // The text is already Unicode: whatever encoding it declares, it is
    // read as the UTF-8 it was converted to.
    if (Utf8FromBstr(xml, utf8)) parsed = ParseXmlTree(utf8.data(), utf8.size(), "UTF-8");
    const HRESULT hr = Replace(std::move(parsed), successful);
    // The declared encoding still decides how the document is saved.
    // Only "<?xml" and a space start one: "<?xml-stylesheet" or "<?xmle"
    // is a processing instruction.
    if (hr == S_OK && utf8.rfind("<?xml", 0) == 0 && utf8.size() > 5 &&
        (utf8[5] == ' ' || utf8[5] == '\t' || utf8[5] == '\r' || utf8[5] == '\n')) {
      Declare(utf8.substr(0, utf8.find("?>")));
    }
    return hr;
  }
  HRESULT save(VARIANT destination) override {
    if (destination.vt != VT_BSTR || destination.bstrVal == nullptr) return E_INVALIDARG;
    // A tree with no recorded encoding is saved as UTF-8.
    const char* encoding = tree_->doc->encoding != nullptr ? C(tree_->doc->encoding) : "UTF-8";
    std::string bytes;
    if (const HRESULT hr = Serialize(tree_->doc, encoding, bytes); FAILED(hr)) return hr;
    // A character the declared encoding cannot hold is written as a
    // reference, which no name and no comment may carry: the file would not
    // load, or load to another tree. Such a document is written in UTF-8,
    // which holds every character; any other stays in its own encoding.
    if (::strcasecmp(encoding, "UTF-8") != 0 && !LoadsAsSaved(bytes)) {
      std::string utf8;
      if (SUCCEEDED(Serialize(tree_->doc, "UTF-8", utf8)) && LoadsAsSaved(utf8)) bytes.swap(utf8);
    }
    return WriteDeviceFile(std::wstring(destination.bstrVal, SysStringLen(destination.bstrVal)), bytes.data(),
                           bytes.size());
  }
  // These flags are only stored and returned by the code shown. Nothing in loading or parsing
  // reads them.
  HRESULT get_async(VARIANT_BOOL* async) override { return Get(async_, async); }
  HRESULT put_async(VARIANT_BOOL async) override { return Put(async_, async); }
  HRESULT get_validateOnParse(VARIANT_BOOL* validate) override { return Get(validate_, validate); }
  HRESULT put_validateOnParse(VARIANT_BOOL validate) override { return Put(validate_, validate); }
  HRESULT get_resolveExternals(VARIANT_BOOL* resolve) override { return Get(resolveExternals_, resolve); }
  HRESULT put_resolveExternals(VARIANT_BOOL resolve) override { return Put(resolveExternals_, resolve); }

  // The interface ID is ignored. Every interface reports the same supported and enabled sets.
  HRESULT GetInterfaceSafetyOptions(REFIID /*iid*/, DWORD* supported, DWORD* enabled) override {
    if (supported == nullptr || enabled == nullptr) return E_POINTER;
    *supported = kSafetyOptions;
    *enabled = safety_;
    return S_OK;
  }
  // Bits outside the two supported options fail the whole call. Only bits in `mask` change:
  // clearing INTERFACESAFE_FOR_UNTRUSTED_CALLER with `enabled` zero leaves
  // INTERFACESAFE_FOR_UNTRUSTED_DATA set.
  HRESULT SetInterfaceSafetyOptions(REFIID /*iid*/, DWORD mask, DWORD enabled) override {
    if ((mask & ~kSafetyOptions) != 0) return E_FAIL;
    safety_ = (safety_ & ~mask) | (enabled & mask);
    return S_OK;
  }

  // The document written in `encoding`; E_FAIL for an encoding this system
  // cannot write.
  static HRESULT Serialize(xmlDocPtr doc, const char* encoding, std::string& out) {
    // `out` is assigned only when xmlSaveDoc reports success, so a failed call leaves the caller's
    // string as it was.
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return E_OUTOFMEMORY;
    xmlSaveCtxtPtr context = xmlSaveToBuffer(buffer, encoding, 0);
    if (context == nullptr) {
      xmlBufferFree(buffer);
      return E_FAIL;
    }
    const long written = xmlSaveDoc(context, doc);
    xmlSaveClose(context);
    HRESULT hr = E_FAIL;
    if (written >= 0) {
      out.assign(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
      hr = S_OK;
    }
    xmlBufferFree(buffer);
    return hr;
  }

  // Whether `bytes` load to the tree this document holds: compared as both
  // are written in UTF-8.
  bool LoadsAsSaved(const std::string& bytes) const {
    // Parses the candidate bytes and serializes both trees as UTF-8, then compares the two strings
    // byte for byte. Each call therefore costs one parse and two serializations on top of the
    // caller's own.
    const std::shared_ptr<XmlTree> again = ParseXmlTree(bytes.data(), bytes.size(), nullptr);
    std::string mine;
    std::string theirs;
    return again != nullptr && SUCCEEDED(Serialize(tree_->doc, "UTF-8", mine)) &&
           SUCCEEDED(Serialize(again->doc, "UTF-8", theirs)) && mine == theirs;
  }

  // Called by appendChild when an "xml" declaration is appended to the
  // document: it names the encoding that save writes.
  void Declare(const std::string& data) {
    // A declaration naming no encoding leaves the current one in place. The new string is copied
    // before the old one is freed, so a failed copy also changes nothing. loadXML calls this too,
    // after a successful parse.
    const std::string encoding = DeclaredEncoding(data);
    if (encoding.empty()) return;
    xmlChar* copy = xmlStrdup(X(encoding));
    if (copy == nullptr) return;
    xmlFree(const_cast<xmlChar*>(tree_->doc->encoding));
    tree_->doc->encoding = copy;
  }

 private:
  static constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

  ~DocumentImpl() override = default;

  // Put stores any nonzero input as VARIANT_TRUE, so Get only ever returns VARIANT_TRUE or
  // VARIANT_FALSE.
  static HRESULT Get(VARIANT_BOOL value, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }
  static HRESULT Put(VARIANT_BOOL& value, VARIANT_BOOL in) {
    value = in != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  // A failed load leaves an empty document, as a successful one leaves
  // only what was read; wrappers of the old tree keep it alive.
  HRESULT Replace(std::shared_ptr<XmlTree> parsed, VARIANT_BOOL* successful) {
    const bool ok = parsed != nullptr;
    if (!ok) parsed = NewXmlTree();
    if (parsed == nullptr) return E_OUTOFMEMORY;
    tree_ = std::move(parsed);
    node_ = tree_->Root();
    if (successful != nullptr) *successful = ok ? VARIANT_TRUE : VARIANT_FALSE;
    return ok ? S_OK : S_FALSE;
  }

  HRESULT Create(DOMNodeType type, BSTR name, BSTR data, xmlNodePtr& out) {
    std::string utf8Name, utf8Data;
    // Name and data are both converted even when the node type uses only one of them.
    if (!Utf8FromBstr(name, utf8Name) || !Utf8FromBstr(data, utf8Data)) return E_INVALIDARG;
    const bool named = type == NODE_ELEMENT || type == NODE_ATTRIBUTE || type == NODE_PROCESSING_INSTRUCTION;
    // Elements, attributes and processing instructions need a valid non-empty name. Text, CDATA
    // and comments ignore the name.
    if (named && (utf8Name.empty() || xmlValidateName(X(utf8Name), 0) != 0)) return E_FAIL;
    xmlDocPtr doc = tree_->doc;
    switch (type) {
      case NODE_ELEMENT:
        out = xmlNewDocNode(doc, nullptr, X(utf8Name), nullptr);
        break;
      case NODE_ATTRIBUTE:
        out = reinterpret_cast<xmlNodePtr>(xmlNewDocProp(doc, X(utf8Name), nullptr));
        break;
      case NODE_TEXT:
        // The length is passed explicitly, so text of any length within int is kept whole.
        out = xmlNewDocTextLen(doc, X(utf8Data), static_cast<int>(utf8Data.size()));
        break;
      case NODE_CDATA_SECTION:
        out = xmlNewCDataBlock(doc, X(utf8Data), static_cast<int>(utf8Data.size()));
        break;
      case NODE_COMMENT:
        out = xmlNewDocComment(doc, X(utf8Data));
        break;
      case NODE_PROCESSING_INSTRUCTION:
        out = xmlNewDocPI(doc, X(utf8Name), X(utf8Data));
        break;
      default:
        return E_INVALIDARG;
    }
    if (out == nullptr) return E_OUTOFMEMORY;
    // Every created node starts detached and is registered with the tree through Float until
    // AppendChild unfloats it.
    tree_->Float(out);
    return S_OK;
  }

  // Defaults reported until a put changes them. All safety options start enabled.
  VARIANT_BOOL async_ = VARIANT_TRUE;
  VARIANT_BOOL validate_ = VARIANT_TRUE;
  VARIANT_BOOL resolveExternals_ = VARIANT_FALSE;
  DWORD safety_ = kSafetyOptions;
};

// A null owner means this is the document itself, so no reference is taken.
NodeBase::NodeBase(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, xmlNodePtr node)
    : owner_(owner), tree_(std::move(tree)), node_(node) {
  if (owner_ != nullptr) owner_->AddRef();
}

NodeBase::~NodeBase() {
  if (owner_ != nullptr) owner_->Release();
}

// For the document's own base, `owner_` is null and the base is the DocumentImpl. The cast is
// valid only in that case.
DocumentImpl* OwnerOf(NodeBase* base, DocumentImpl* owner) {
  return owner != nullptr ? owner : static_cast<DocumentImpl*>(base);
}

// A node that is the current tree's document node returns the document object itself, so the
// document keeps one identity. Otherwise a new wrapper starts at count 1, QueryInterface adds the
// caller's reference, and the Release drops the creator's. When QueryInterface fails, as for a
// text node asked for IXMLDOMElement, the Release deletes the wrapper and `*out` stays null.
HRESULT WrapNode(DocumentImpl* document, const std::shared_ptr<XmlTree>& tree, xmlNodePtr node, REFIID iid,
                 void** out) {
  *out = nullptr;
  if (node == nullptr) return S_FALSE;
  if (node == document->Node()) return document->QueryInterface(iid, out);
  auto* wrapper = new (std::nothrow) NodeImpl(document, tree, node);
  if (wrapper == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = wrapper->QueryInterface(iid, out);
  wrapper->Release();
  return hr;
}

// NodeList and AttributeMap hold a reference on the document like node wrappers do, so handing one
// out keeps the document alive.
NodeList::NodeList(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, std::vector<xmlNodePtr> nodes)
    : owner_(owner), tree_(std::move(tree)), nodes_(std::move(nodes)) {
  owner_->AddRef();
}

NodeList::~NodeList() { owner_->Release(); }

AttributeMap::AttributeMap(DocumentImpl* owner, std::shared_ptr<XmlTree> tree, xmlNodePtr element)
    : owner_(owner), tree_(std::move(tree)), element_(element) {
  owner_->AddRef();
}

AttributeMap::~AttributeMap() { owner_->Release(); }

// Text, CDATA, comment, document and fragment nodes get fixed "#" names. Everything else,
// including a processing instruction's target and an attribute, uses the qualified name.
HRESULT NodeBase::NodeName(BSTR* name) {
  if (name == nullptr) return E_POINTER;
  std::string text;
  switch (node_->type) {
    case XML_TEXT_NODE:
      text = "#text";
      break;
    case XML_CDATA_SECTION_NODE:
      text = "#cdata-section";
      break;
    case XML_COMMENT_NODE:
      text = "#comment";
      break;
    case XML_DOCUMENT_NODE:
      text = "#document";
      break;
    case XML_DOCUMENT_FRAG_NODE:
      text = "#document-fragment";
      break;
    default:
      text = QualifiedName(node_);
      break;
  }
  *name = BstrFromUtf8(text);
  return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Elements, the document and other kinds without their own text report VT_NULL with S_FALSE.
// Text-holding nodes and attributes report their content through Text.
HRESULT NodeBase::NodeValue(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  VariantInit(value);
  if (!HoldsText(node_) && node_->type != XML_ATTRIBUTE_NODE) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  BSTR text = nullptr;
  const HRESULT hr = Text(&text);
  if (FAILED(hr)) return hr;
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

// The same node kinds NodeValue reads are the only ones writable. The variant is coerced to a
// string before PutText.
HRESULT NodeBase::PutNodeValue(const VARIANT& value) {
  if (!HoldsText(node_) && node_->type != XML_ATTRIBUTE_NODE) return E_FAIL;
  VARIANT text;
  VariantInit(&text);
  HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  hr = PutText(text.bstrVal);
  VariantClear(&text);
  return hr;
}

HRESULT NodeBase::NodeType(DOMNodeType* type) {
  if (type == nullptr) return E_POINTER;
  *type = TypeOf(node_);
  return S_OK;
}

// Hidden relatives report S_FALSE like missing ones. OwnerOf lets the document's own calls give
// wrappers whose owner is the document.
HRESULT NodeBase::Relative(xmlNodePtr relative, IXMLDOMNode** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (relative == nullptr || !Visible(relative)) return S_FALSE;
  return WrapNode(OwnerOf(this, owner_), tree_, relative, IID_IXMLDOMNode, reinterpret_cast<void**>(out));
}

// Collects the visible children at call time into a fixed NodeList. Later appends or removals are
// not reflected in it.
HRESULT NodeBase::ChildNodes(IXMLDOMNodeList** children) {
  if (children == nullptr) return E_POINTER;
  *children = nullptr;
  std::vector<xmlNodePtr> nodes;
  for (xmlNodePtr c = ChildrenOf(node_); c != nullptr; c = c->next) {
    if (Visible(c)) nodes.push_back(c);
  }
  auto* list = new (std::nothrow) NodeList(OwnerOf(this, owner_), tree_, std::move(nodes));
  if (list == nullptr) return E_OUTOFMEMORY;
  *children = list;
  return S_OK;
}

// Only elements have a map. Every other node returns S_FALSE with a null map.
HRESULT NodeBase::Attributes(IXMLDOMNamedNodeMap** attributes) {
  if (attributes == nullptr) return E_POINTER;
  *attributes = nullptr;
  if (node_->type != XML_ELEMENT_NODE) return S_FALSE;
  auto* map = new (std::nothrow) AttributeMap(OwnerOf(this, owner_), tree_, node_);
  if (map == nullptr) return E_OUTOFMEMORY;
  *attributes = map;
  return S_OK;
}

// Only a direct non-attribute child in the same tree qualifies. The reference BaseOf added is
// dropped at once, while `node` stays valid because the caller still holds `child`.
HRESULT NodeBase::RemoveChild(IXMLDOMNode* child, IXMLDOMNode** removed) {
  if (removed != nullptr) *removed = nullptr;
  NodeBase* base = BaseOf(child);
  if (base == nullptr) return E_INVALIDARG;
  xmlNodePtr node = base->Node();
  const bool mine = base->Tree() == tree_ && node->parent == node_ && node->type != XML_ATTRIBUTE_NODE;
  base->Unknown()->Release();
  if (!mine) return E_INVALIDARG;
  // The node is unlinked and floated, not freed. The result is a new wrapper, not the object that
  // was passed in.
  xmlUnlinkNode(node);
  tree_->Float(node);
  if (removed == nullptr) return S_OK;
  return WrapNode(OwnerOf(this, owner_), tree_, node, IID_IXMLDOMNode, reinterpret_cast<void**>(removed));
}

HRESULT NodeBase::AppendChild(IXMLDOMNode* child, IXMLDOMNode** appended) {
  if (appended != nullptr) *appended = nullptr;
  NodeBase* base = BaseOf(child);
  if (base == nullptr) return E_INVALIDARG;
  const std::shared_ptr<XmlTree> childTree = base->Tree();
  xmlNodePtr node = base->Node();
  // The reference from BaseOf is dropped early; `node` and `childTree` remain valid because the
  // caller holds `child` and `childTree` is a shared copy.
  base->Unknown()->Release();
  DocumentImpl* document = OwnerOf(this, owner_);

  const DOMNodeType childType = TypeOf(node);
  const bool toDocument = node_->type == XML_DOCUMENT_NODE;
  // Only elements and the document accept children. Attributes, text and other kinds fail with
  // E_FAIL.
  if (node_->type != XML_ELEMENT_NODE && !toDocument) return E_FAIL;
  if (childType != NODE_ELEMENT && childType != NODE_TEXT && childType != NODE_CDATA_SECTION &&
      childType != NODE_COMMENT && childType != NODE_PROCESSING_INSTRUCTION && childType != NODE_ENTITY_REFERENCE) {
    return E_FAIL;
  }
  // A processing instruction with target "xml" is treated as a declaration, not as content.
  const bool declaration = childType == NODE_PROCESSING_INSTRUCTION && xmlStrcmp(node->name, X("xml")) == 0;
  if (declaration) {
    // The declaration is written by save itself; appending one to the
    // document sets the encoding it names.
    if (!toDocument || owner_ != nullptr) return E_FAIL;
    document->Declare(node->content != nullptr ? C(node->content) : "");
    if (appended == nullptr) return S_OK;
    return WrapNode(document, childTree, node, IID_IXMLDOMNode, reinterpret_cast<void**>(appended));
  }
  if (toDocument) {
    // Character content cannot sit at document level, so text, CDATA and entity references are
    // refused there.
    if (childType == NODE_TEXT || childType == NODE_CDATA_SECTION || childType == NODE_ENTITY_REFERENCE) {
      return E_FAIL;
    }
    if (childType == NODE_ELEMENT && xmlDocGetRootElement(tree_->doc) != nullptr && node_ == tree_->Root()) {
      return E_FAIL;  // one document element only
    }
  }

  // A node from another tree is copied deeply into this one. The original stays where it was, and
  // the copy is linked without ever being floated.
  if (childTree != tree_) {
    // A node of another document joins as a deep copy.
    node = xmlDocCopyNode(node, tree_->doc, 1);
    if (node == nullptr) return E_OUTOFMEMORY;
  } else {
    // Walks up from the new parent to its ancestors. Appending an element under its own grandchild
    // finds the element on the way up and fails.
    for (xmlNodePtr up = node_; up != nullptr; up = up->parent) {
      if (up == node) return E_FAIL;  // a node cannot hold itself
    }
    // An attached node is unlinked from its old parent. A detached one is taken out of the tree's
    // floating set before linking.
    if (node->parent != nullptr) {
      xmlUnlinkNode(node);
    } else {
      tree_->Unfloat(node);
    }
  }
  LinkLast(node_, node);
  if (appended == nullptr) return S_OK;
  return WrapNode(document, tree_, node, IID_IXMLDOMNode, reinterpret_cast<void**>(appended));
}

// Returns S_FALSE as well as VARIANT_FALSE when there are no visible children. Entity references
// always report none.
HRESULT NodeBase::HasChildNodes(VARIANT_BOOL* has) {
  if (has == nullptr) return E_POINTER;
  *has = FirstVisible(ChildrenOf(node_)) != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
  return *has == VARIANT_TRUE ? S_OK : S_FALSE;
}

HRESULT NodeBase::OwnerDocument(IXMLDOMDocument** document) {
  if (document == nullptr) return E_POINTER;
  *document = nullptr;
  // Only the document has a null `owner_`, so this branch answers for the document alone.
  if (owner_ == nullptr) return S_FALSE;  // the document has no owner
  return owner_->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document));
}

HRESULT NodeBase::CloneNode(VARIANT_BOOL deep, IXMLDOMNode** clone) {
  if (clone == nullptr) return E_POINTER;
  *clone = nullptr;
  if (owner_ == nullptr) return E_NOTIMPL;  // copies of whole documents are not offered
  // A depth of 1 copies the whole subtree. A depth of 2 copies the node with its attributes and
  // namespaces but no children. Either way the copy is detached and floated, and it belongs to
  // this same document.
  xmlNodePtr copy = xmlDocCopyNode(node_, tree_->doc, deep != VARIANT_FALSE ? 1 : 2);
  if (copy == nullptr) return E_OUTOFMEMORY;
  tree_->Float(copy);
  return WrapNode(owner_, tree_, copy, IID_IXMLDOMNode, reinterpret_cast<void**>(clone));
}

HRESULT NodeBase::Text(BSTR* text) {
  if (text == nullptr) return E_POINTER;
  // For an element, libxml2 returns the concatenated text of all descendants; for a text node,
  // attribute or comment, its own content.
  xmlChar* content = xmlNodeGetContent(node_);
  *text = BstrFromXml(content);
  xmlFree(content);
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT NodeBase::PutText(BSTR text) {
  std::string utf8;
  if (!Utf8FromBstr(text, utf8)) return E_INVALIDARG;
  // Elements and attributes lose their children to one new text node. Any other kind that is not
  // text-holding, such as the document, gives E_FAIL.
  if (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) {
    return ReplaceWithText(*tree_, node_, utf8);
  }
  if (HoldsText(node_)) {
    // Text, comments and instructions hold their text directly.
    xmlNodeSetContent(node_, X(utf8));
    return S_OK;
  }
  return E_FAIL;
}

HRESULT NodeBase::Xml(BSTR* xml) {
  if (xml == nullptr) return E_POINTER;
  *xml = nullptr;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return E_OUTOFMEMORY;
  bool ok = true;
  // For the document, each child is dumped in turn with a newline between them, and no XML
  // declaration is added. A comment followed by the root element gives "<!--c-->\n<root/>".
  // Visible is not applied here, so a DTD child is dumped too.
  if (node_->type == XML_DOCUMENT_NODE) {
    for (xmlNodePtr c = node_->children; c != nullptr && ok; c = c->next) {
      ok = xmlNodeDump(buffer, tree_->doc, c, 0, 0) >= 0;
      if (ok && c->next != nullptr) xmlBufferCCat(buffer, "\n");
    }
  } else {
    ok = xmlNodeDump(buffer, tree_->doc, node_, 0, 0) >= 0;
  }
  if (ok) {
    const auto length = static_cast<std::size_t>(xmlBufferLength(buffer));
    *xml = BstrFromUtf8(std::string(C(xmlBufferContent(buffer)), length));
  }
  xmlBufferFree(buffer);
  if (!ok) return E_FAIL;
  return *xml != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT NodeBase::Select(BSTR query, std::vector<xmlNodePtr>& found) {
  std::string expression;
  // A query that does not convert or is empty gives E_INVALIDARG before any XPath context is made.
  if (!Utf8FromBstr(query, expression) || expression.empty()) return E_INVALIDARG;
  xmlXPathContextPtr context = xmlXPathNewContext(tree_->doc);
  if (context == nullptr) return E_OUTOFMEMORY;
  // Relative paths start from this node, so "item" from an element selects its item children.
  context->node = node_;
  context->error = IgnoreError;  // a bad query is reported by the result alone
  xmlXPathObjectPtr result = xmlXPathEvalExpression(X(expression), context);
  HRESULT hr = S_OK;
  // Expressions that do not yield a node set fail. "count(*)" yields a number, so it gives E_FAIL.
  // An empty node set succeeds with nothing found.
  if (result == nullptr || result->type != XPATH_NODESET) {
    hr = E_FAIL;  // not a path expression this system understands
  } else if (result->nodesetval != nullptr) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlNodePtr n = result->nodesetval->nodeTab[i];
      // Namespace entries in a node set are not nodes.
      if (n != nullptr && n->type != XML_NAMESPACE_DECL && Visible(n)) found.push_back(n);
    }
  }
  // Both frees run on every path after the context is made; freeing a null result is allowed by
  // libxml2.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(context);
  return hr;
}

// Wraps the filtered selection in a fixed NodeList. An empty selection still returns S_OK with a
// list of length zero.
HRESULT NodeBase::SelectNodes(BSTR query, IXMLDOMNodeList** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  std::vector<xmlNodePtr> found;
  const HRESULT hr = Select(query, found);
  if (FAILED(hr)) return hr;
  auto* list = new (std::nothrow) NodeList(OwnerOf(this, owner_), tree_, std::move(found));
  if (list == nullptr) return E_OUTOFMEMORY;
  *result = list;
  return S_OK;
}

// Takes the first entry of the filtered node set. No match gives S_FALSE with a null result, while
// a failed query passes its error through.
HRESULT NodeBase::SelectSingleNode(BSTR query, IXMLDOMNode** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  std::vector<xmlNodePtr> found;
  const HRESULT hr = Select(query, found);
  if (FAILED(hr)) return hr;
  if (found.empty()) return S_FALSE;
  return WrapNode(OwnerOf(this, owner_), tree_, found.front(), IID_IXMLDOMNode, reinterpret_cast<void**>(result));
}

}  // namespace

// Starts with an empty tree and hands out the interface asked for. The creator's reference is
// dropped after QueryInterface, so a refused ID deletes the document and leaves `*object` null.
HRESULT CreateXmlDocument(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  std::shared_ptr<XmlTree> tree = NewXmlTree();
  if (tree == nullptr) return E_OUTOFMEMORY;
  auto* document = new (std::nothrow) DocumentImpl(std::move(tree));
  if (document == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = document->QueryInterface(iid, object);
  document->Release();
  return hr;
}

}  // namespace ce::com
