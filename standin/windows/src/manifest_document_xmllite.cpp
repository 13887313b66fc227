// The manifest's XML front end on Windows: the platform's XmlLite, document type declarations
// prohibited, no limit on nesting (the tree keeps only the depth the rules read).
#include <objidl.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <cstdio>
#include <new>
#include <string>

#include "package_file/manifest_document.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

// The reader's code for a document type declaration it was told to refuse.
constexpr HRESULT kDtdProhibited = static_cast<HRESULT>(WC_E_DTDPROHIBITED);

// Owns one COM reference and releases it once, when it goes out of scope. Copying is off because
// two holders would each release the same reference.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    // Hands out the slot for a creating call to fill. Use it only while the holder is empty: what
    // the slot held before is overwritten without a Release.
    Interface** put() noexcept { return &pointer_; }
    Interface* get() const noexcept { return pointer_; }
    Interface* operator->() const noexcept { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// HRESULT is signed, hence the cast for %X. Prefix, eight digits and terminator take 11 of the 16
// characters, so -2147467259 comes out whole as 0x80004005.
std::string Hex(HRESULT code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

class Reader {
public:
    explicit Reader(IXmlReader* reader) : reader_(reader) {}

    // The current node's text through one of the reader's getters.
    template <class Getter>
    std::string Get(Getter getter) {
        // The getter lends a pointer that holds only until the reader moves on, so the text is
        // copied out as UTF-8 at once. WCHAR is 16 bits wide on Windows, which lets its units be
        // read as char16_t with the same length.
        const WCHAR* text = nullptr;
        UINT length = 0;
        Check((reader_->*getter)(&text, &length));
        return Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
    }

    // Only failure codes throw. S_FALSE is a success code and passes, so Feed has to look for it,
    // as the end of the input, before calling this.
    void Check(HRESULT result) {
        if (FAILED(result)) throw ManifestProblem{Malformed(result)};
    }

    // The line and column are the reader's current ones, so this has to run before the reader is
    // moved again.
    std::string Malformed(HRESULT result) {
        if (result == kDtdProhibited) return "the document has a document type declaration";
        UINT line = 0;
        UINT column = 0;
        reader_->GetLineNumber(&line);
        reader_->GetLinePosition(&column);
        return "the XML is malformed (error " + Hex(result) + " at line " + std::to_string(line) +
               ", column " + std::to_string(column) + ")";
    }

private:
    IXmlReader* reader_;
};

void Feed(IXmlReader* xml, ManifestTreeBuilder& builder) {
    Reader reader(xml);
    for (;;) {
        XmlNodeType type = XmlNodeType_None;
        const HRESULT read = xml->Read(&type);
        if (read == S_FALSE) return;
        reader.Check(read);
        switch (type) {
            case XmlNodeType_Element: {
                // Moving to the attributes ends what the reader tells of the element itself.
                const bool empty = xml->IsEmptyElement() != FALSE;
                builder.StartElement(reader.Get(&IXmlReader::GetQualifiedName),
                                     reader.Get(&IXmlReader::GetLocalName),
                                     reader.Get(&IXmlReader::GetNamespaceUri));
                for (HRESULT at = xml->MoveToFirstAttribute(); at == S_OK;
                     at = xml->MoveToNextAttribute())
                    builder.AddAttribute(reader.Get(&IXmlReader::GetQualifiedName),
                                         reader.Get(&IXmlReader::GetValue));
                // A self-closed element gets no EndElement node of its own, so it is closed here,
                // after its attributes have reached the builder while it was still the open one.
                if (empty) builder.EndElement();
                break;
            }
            case XmlNodeType_EndElement:
                builder.EndElement();
                break;
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
            case XmlNodeType_Whitespace:
                builder.AddText(reader.Get(&IXmlReader::GetValue));
                break;
            case XmlNodeType_DocumentType:  // should the reader not have refused it already
                throw ManifestProblem{"the document has a document type declaration"};
            // Comments, processing instructions and the XML declaration add nothing to the tree.
            default:
                break;
        }
    }
}

}  // namespace

std::variant<ManifestElement, ManifestProblem> ReadManifestDocument(std::string_view bytes) {
    ComRef<IXmlReader> xml;
    ComRef<IStream> stream;
    const HRESULT created =
        CreateXmlReader(__uuidof(IXmlReader), reinterpret_cast<void**>(xml.put()), nullptr);
    if (FAILED(created))
        return ManifestProblem{"the XML reader could not be created (error " + Hex(created) + ")"};
    *stream.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                      static_cast<UINT>(bytes.size()));
    if (stream.get() == nullptr) throw std::bad_alloc();
    if (FAILED(xml->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(xml->SetProperty(XmlReaderProperty_MaxElementDepth, 0)) ||
        FAILED(xml->SetInput(stream.get())))
        return ManifestProblem{"the XML reader could not be set up"};
    ManifestTreeBuilder builder;
    try {
        // A ManifestProblem thrown under Feed becomes the return value, and the half-built tree
        // goes with the builder. Other exceptions, such as bad_alloc, go on to the caller.
        Feed(xml.get(), builder);
    } catch (const ManifestProblem& problem) {
        return problem;
    }
    return builder.Finish();
}

}  // namespace standin::package_file
