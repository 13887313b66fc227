/*
 * Turns text into URI objects and answers their properties from parts that are parsed once, when
 * the object is made. Text loses its tabs and line breaks, is parsed as UTF-8 or resolved against
 * a base, and ends in an object that keeps both the raw text and the parts. Property calls log
 * themselves first, so a planned fault comes before any check of the result pointer. The free
 * functions at the end skip that logging and recognise the objects made here through a private
 * interface, so a URI object of another kind yields empty results.
 */
#include "classes/uri.h"

#include <new>
#include <utility>

#include "classes/uri_parts.h"
#include "runtime/error_info.h"
#include "runtime/object.h"
#include "runtime/trace.h"

namespace standin::classes {

// The stand-in's own view of its URI objects, for its helpers.
struct IStandinUri : IUnknown {
    // The reference points into the object, so it may be used only while the caller holds a
    // reference to that object.
    virtual const UriParts& Parts() const noexcept = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through this interface; lifetime
    // goes through Release.
    ~IStandinUri() = default;
};

}  // namespace standin::classes

namespace kelvo::abi {
// The identifier has to be known before the first use of kIid for this interface, which is why the
// namespace is closed and opened again here.
KELVO_ABI_IID(standin::classes::IStandinUri, 0x6a0f3c52, 0x9d41, 0x4e7b, 0x8c, 0x15, 0x2f, 0x7e,
              0x91, 0xd4, 0x3b, 0x68);
}  // namespace kelvo::abi

namespace standin::classes {
namespace {

using kelvo::abi::IUriRuntimeClass;

// Runs the body and turns exceptions into HRESULTs, since none may cross the COM boundary. As the
// function is noexcept, an exception that got past the handlers would end the process.
template <class Body>
HRESULT Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The text as RawUri keeps it: without TAB, CR and LF.
std::u16string WithoutLineBreaksAndTabs(std::u16string_view text) {
    std::u16string raw;
    raw.reserve(text.size());
    for (const char16_t c : text)
        if (c != u'\t' && c != u'\r' && c != u'\n') raw += c;
    return raw;
}

// The message quotes the text as the caller gave it, with any tabs and line breaks still in it.
// Building it may throw, so it is called inside Guarded.
HRESULT NotAbsolute(std::u16string_view text) {
    return Originate(E_INVALIDARG, std::u16string(text) + u" is not a valid absolute URI.");
}

// No method changes the raw text or the parts after construction, so an object can be read from
// several threads without a lock.
class Uri final : public Object<Uri, IUriRuntimeClass, IAgileObject, IStandinUri> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"Windows.Foundation.Uri";

    Uri(std::u16string raw, UriParts parts) : raw_(std::move(raw)), parts_(std::move(parts)) {}

    const UriParts& Parts() const noexcept override { return parts_; }

    HRESULT STDMETHODCALLTYPE get_AbsoluteUri(HSTRING* value) override {
        return Answer("get_AbsoluteUri", value, [&] { return Some(AbsoluteUri(parts_)); });
    }
    HRESULT STDMETHODCALLTYPE get_DisplayUri(HSTRING* value) override {
        return Answer("get_DisplayUri", value, [&] { return Some(DisplayUri(parts_)); });
    }
    HRESULT STDMETHODCALLTYPE get_Domain(HSTRING* value) override {
        return Answer("get_Domain", value, [&] { return DomainOf(parts_); });
    }
    HRESULT STDMETHODCALLTYPE get_Extension(HSTRING* value) override {
        return Answer("get_Extension", value, [&] { return ExtensionOf(parts_); });
    }
    // Query and Fragment come with their delimiter, as the platform's properties do.
    HRESULT STDMETHODCALLTYPE get_Fragment(HSTRING* value) override {
        return Answer("get_Fragment", value, [&] { return Prefixed("#", parts_.fragment); });
    }
    HRESULT STDMETHODCALLTYPE get_Host(HSTRING* value) override {
        return Answer("get_Host", value, [&] { return Some(parts_.host); });
    }
    HRESULT STDMETHODCALLTYPE get_Password(HSTRING* value) override {
        return Answer("get_Password", value, [&] { return PasswordOf(parts_); });
    }
    HRESULT STDMETHODCALLTYPE get_Path(HSTRING* value) override {
        return Answer("get_Path", value, [&] { return Some(parts_.path); });
    }
    HRESULT STDMETHODCALLTYPE get_Query(HSTRING* value) override {
        return Answer("get_Query", value, [&] { return Prefixed("?", parts_.query); });
    }
    HRESULT STDMETHODCALLTYPE get_QueryParsed(IInspectable** value) override {
        // The call is logged before the pointer is checked, so even a call with a null pointer
        // leaves a record, and a planned fault wins over E_POINTER.
        if (const HRESULT fault = Enter("IUriRuntimeClass.get_QueryParsed"); FAILED(fault))
            return fault;
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_RawUri(HSTRING* value) override {
        if (const HRESULT fault = Enter("IUriRuntimeClass.get_RawUri"); FAILED(fault)) return fault;
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // This does not go through Answer, which expects UTF-8 and converts it; the raw text is
        // already UTF-16.
        return Guarded([&] { return MakeString(raw_, value); });
    }
    HRESULT STDMETHODCALLTYPE get_SchemeName(HSTRING* value) override {
        return Answer("get_SchemeName", value, [&] { return Some(parts_.scheme); });
    }
    HRESULT STDMETHODCALLTYPE get_UserName(HSTRING* value) override {
        return Answer("get_UserName", value, [&] { return UserNameOf(parts_); });
    }
    // S_FALSE (and 0) for a scheme without a default port when none is given.
    HRESULT STDMETHODCALLTYPE get_Port(INT32* value) override {
        if (const HRESULT fault = Enter("IUriRuntimeClass.get_Port"); FAILED(fault)) return fault;
        if (value == nullptr) return E_POINTER;
        const auto port = PortOf(parts_);
        *value = port.value_or(0);
        // S_FALSE counts as success, so a caller that tests only with FAILED sees port 0 and has
        // to compare with S_OK to learn that there is none.
        return port ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_Suspicious(boolean* value) override {
        if (const HRESULT fault = Enter("IUriRuntimeClass.get_Suspicious"); FAILED(fault))
            return fault;
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    // Equal when both are the stand-in's and their AbsoluteUri texts are the same.
    HRESULT STDMETHODCALLTYPE Equals(IUriRuntimeClass* uri, boolean* value) override {
        if (const HRESULT fault = Enter("IUriRuntimeClass.Equals"); FAILED(fault)) return fault;
        if (value == nullptr) return E_POINTER;
        // The conditional applies to the whole && expression. A foreign object gives the empty
        // text, which does not match an absolute URI. The result is written only once the
        // comparison is done, so a failure leaves the caller's variable as it was.
        return Guarded([&] {
            *value = uri != nullptr && AbsoluteUriOf(uri) == Utf16(AbsoluteUri(parts_)) ? 1 : 0;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE CombineUri(HSTRING relativeUri,
                                         IUriRuntimeClass** instance) override {
        if (const HRESULT fault = Enter("IUriRuntimeClass.CombineUri", {relativeUri});
            FAILED(fault))
            return fault;
        if (instance == nullptr) return E_POINTER;
        *instance = nullptr;
        return Guarded([&] { return Combined(parts_, Text(relativeUri), instance); });
    }

    // The reference resolved against `base`, as a new object.
    static HRESULT Combined(const UriParts& base, std::u16string_view relative,
                            IUriRuntimeClass** instance) {
        // The cleaned copy is used for resolving only; the error message below still quotes the
        // reference as it came.
        const std::u16string reference = WithoutLineBreaksAndTabs(relative);
        auto resolved = ResolveUri(base, Utf8(reference));
        if (!resolved) return NotAbsolute(relative);
        // The raw text of a combined URI is its absolute form, not the reference it came from. It
        // has to be taken before the next line moves the parts away.
        std::u16string raw = Utf16(AbsoluteUri(*resolved));
        return Make(std::move(raw), std::move(*resolved), instance);
    }

    // Expects a non-null instance that the caller has already cleared, since it is written on
    // success only. The new object's one reference passes to the caller.
    static HRESULT Make(std::u16string raw, UriParts parts, IUriRuntimeClass** instance) {
        Uri* uri = MakeObject<Uri>(std::move(raw), std::move(parts));
        if (uri == nullptr) return E_OUTOFMEMORY;
        *instance = uri->DefaultInterface();
        return S_OK;
    }

private:
    static std::optional<std::string> Some(std::string text) { return text; }
    static std::optional<std::string> Prefixed(const char* delimiter,
                                               const std::optional<std::string>& part) {
        // An absent part gives no text at all, while a part that is present but empty gives the
        // delimiter alone. A query of "a=1" becomes "?a=1".
        if (!part) return std::nullopt;
        return delimiter + *part;
    }

    // An HSTRING property: the null string when the component is absent.
    template <class Value>
    HRESULT Answer(std::string_view method, HSTRING* value, Value text) {
        if (const HRESULT fault = Enter("IUriRuntimeClass." + std::string(method)); FAILED(fault))
            return fault;
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // The text is passed as a callable so that it is composed only after the fault and pointer
        // checks, and inside the guard that catches its exceptions.
        return Guarded([&] {
            const std::optional<std::string> answer = text();
            return answer ? MakeString(Utf16(*answer), value) : S_OK;
        });
    }

    std::u16string raw_;
    UriParts parts_;
};

// The stand-in's parts behind a URI interface, or null for a foreign object.
class StandinView {
public:
    // A successful QueryInterface adds a reference, which the destructor gives back. A null URI is
    // not queried and leaves the view empty, just as a foreign object does.
    explicit StandinView(IUriRuntimeClass* uri) {
        if (uri != nullptr && FAILED(uri->QueryInterface(kelvo::abi::kIid<IStandinUri>,
                                                         reinterpret_cast<void**>(&view_))))
            view_ = nullptr;
    }
    // A copy would release the same reference a second time.
    StandinView(const StandinView&) = delete;
    StandinView& operator=(const StandinView&) = delete;
    ~StandinView() {
        if (view_ != nullptr) view_->Release();
    }
    const UriParts* parts() const noexcept { return view_ == nullptr ? nullptr : &view_->Parts(); }

private:
    IStandinUri* view_ = nullptr;
};

}  // namespace

HRESULT CreateUri(std::u16string_view text, IUriRuntimeClass** uri) {
    if (uri == nullptr) return E_POINTER;
    *uri = nullptr;
    // E_POINTER is also the answer for a null result pointer, but here it is raised with the
    // system's text, while the check above returns the bare code.
    if (text.empty()) return OriginateWithSystemText(E_POINTER);
    return Guarded([&] {
        std::u16string raw = WithoutLineBreaksAndTabs(text);
        auto parts = ParseUri(Utf8(raw));
        if (!parts) return NotAbsolute(text);
        // The parts were parsed from the cleaned text, so moving that text into the object now is
        // harmless, and RawUri later gives it back.
        return Uri::Make(std::move(raw), std::move(*parts), uri);
    });
}

HRESULT CreateUriWithRelative(std::u16string_view base, std::u16string_view relative,
                              IUriRuntimeClass** uri) {
    if (uri == nullptr) return E_POINTER;
    *uri = nullptr;
    // Only the base may not be empty; an empty reference goes on to ResolveUri like any other.
    if (base.empty()) return OriginateWithSystemText(E_POINTER);
    return Guarded([&] {
        const auto parts = ParseUri(Utf8(WithoutLineBreaksAndTabs(base)));
        if (!parts) return NotAbsolute(base);
        return Uri::Combined(*parts, relative, uri);
    });
}

std::u16string SchemeOf(IUriRuntimeClass* uri) {
    // The named view holds its reference until the result has been built, so the scheme is copied
    // out while the object is sure to exist.
    const StandinView view(uri);
    return view.parts() == nullptr ? std::u16string() : Utf16(view.parts()->scheme);
}

std::u16string AbsoluteUriOf(IUriRuntimeClass* uri) {
    const StandinView view(uri);
    return view.parts() == nullptr ? std::u16string() : Utf16(AbsoluteUri(*view.parts()));
}

// A null URI, a foreign object and a URI without a local path all give nullopt, so a caller cannot
// tell them apart here.
std::optional<std::string> LocalFilePathOf(IUriRuntimeClass* uri) {
    const StandinView view(uri);
    return view.parts() == nullptr ? std::nullopt : LocalFilePath(*view.parts());
}

}  // namespace standin::classes
