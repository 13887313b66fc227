// "Windows.Foundation.Uri" at the binary interface: what CreateUri accepts and refuses (with
// the platform's HRESULTs and message), the properties of the objects it makes, the factory's
// interfaces, and the helpers the rest of the stand-in reads URIs with.
#include <gtest/gtest.h>

#include <string>

#include "classes/factories.h"
#include "classes/uri.h"
#include "runtime/object.h"
#include "runtime/trace.h"
#include "standin/control.h"

namespace standin::classes {
namespace {

using kelvo::abi::IUriRuntimeClass;
using kelvo::abi::IUriRuntimeClassFactory;
using kelvo::abi::kIid;

class PlatformString {
public:
    explicit PlatformString(std::u16string_view text) {
        EXPECT_EQ(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &string_),
                  S_OK);
    }
    PlatformString(const PlatformString&) = delete;
    PlatformString& operator=(const PlatformString&) = delete;
    ~PlatformString() { WindowsDeleteString(string_); }
    HSTRING get() const noexcept { return string_; }

private:
    HSTRING string_ = nullptr;
};

template <class Interface>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    Interface** put() noexcept { return &pointer_; }
    void** putVoid() noexcept { return reinterpret_cast<void**>(&pointer_); }
    Interface* get() const noexcept { return pointer_; }
    void reset() noexcept {
        if (pointer_ != nullptr) pointer_->Release();
        pointer_ = nullptr;
    }
    Interface* operator->() const noexcept { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// The text of a string property, or "<null>" for the null string.
template <class Getter>
std::string Property(IUriRuntimeClass* uri, Getter getter) {
    HSTRING value = nullptr;
    EXPECT_EQ((uri->*getter)(&value), S_OK);
    if (value == nullptr) return "<null>";
    std::string text = Utf8(value);
    WindowsDeleteString(value);
    return text;
}

// The message of the error information the last failing call left on this thread.
std::string RestrictedMessage() {
    IRestrictedErrorInfo* info = nullptr;
    if (GetRestrictedErrorInfo(&info) != S_OK || info == nullptr) return "<none>";
    BSTR description = nullptr;
    BSTR restricted = nullptr;
    BSTR capability = nullptr;
    HRESULT error = S_OK;
    info->GetErrorDetails(&description, &error, &restricted, &capability);
    std::string message =
        restricted == nullptr
            ? ""
            : Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(restricted),
                                       SysStringLen(restricted)));
    SysFreeString(description);
    SysFreeString(restricted);
    SysFreeString(capability);
    info->Release();
    return message;
}

class UriClass : public ::testing::Test {
protected:
    void SetUp() override {
        control::Reset();
        liveObjects_ = LiveObjectCount::Current();
        ASSERT_EQ(GetUriFactory(kIid<IUriRuntimeClassFactory>, factory_.putVoid()), S_OK);
    }
    void TearDown() override {
        factory_.reset();
        EXPECT_EQ(LiveObjectCount::Current(), liveObjects_);
    }

    HRESULT Create(const std::string& text, Ref<IUriRuntimeClass>& uri) {
        const PlatformString string(Utf16(text));
        return factory_->CreateUri(string.get(), uri.put());
    }

    Ref<IUriRuntimeClassFactory> factory_;
    long liveObjects_ = 0;
};

TEST_F(UriClass, AcceptsAbsoluteUrisAndDrivePaths) {
    const struct {
        const char* text;
        const char* scheme;
    } cases[] = {
        {"http://example.com/", "http"},
        {"HTTP://EXAMPLE.COM/", "http"},
        {"dummy:", "dummy"},
        {"ms-settings:display", "ms-settings"},
        {"mailto:a@example.com", "mailto"},
        {"urn:isbn:0451450523", "urn"},
        {"tel:+1-555-0100", "tel"},
        {"ab:c/d", "ab"},
        {"a:", "file"},
        {"A:", "file"},
        {"a:b/c", "file"},
        {"C:\\dir\\file.msix", "file"},
        {"file://\\sample\\sample.bundle", "file"},
    };
    for (const auto& c : cases) {
        Ref<IUriRuntimeClass> uri;
        ASSERT_EQ(Create(c.text, uri), S_OK) << c.text;
        EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_SchemeName), c.scheme) << c.text;
    }
}

TEST_F(UriClass, RefusesWhatIsNoAbsoluteUriWithThePlatformsMessage) {
    const char* const refused[] = {
        "a",
        "/a/b/c/./../../g",
        "mid/content=5/../6",
        "#frag",
        "//",
        "//a",
        "///a",
        "://example.com",
        "http://host:port",
        "http://example.com:+80/",
        "http://example.com:-80/",
        "http_s://example.com",
        "http://example.com/a%2z",
        "http://example.com/a%z",
        "http://u:p?a@",
        "http://[1]/",
        "http://[fe80::1%eth0]/",
        "http://[fe80::1%25eth0]/",
        "relative\\file.msix",
        "dartwinrt",
        "/me",
        "\t",
    };
    for (const char* text : refused) {
        Ref<IUriRuntimeClass> uri;
        EXPECT_EQ(Create(text, uri), E_INVALIDARG) << text;
        EXPECT_EQ(uri.get(), nullptr) << text;
        EXPECT_EQ(RestrictedMessage(), std::string(text) + " is not a valid absolute URI.");
    }
}

TEST_F(UriClass, TheNullStringIsAnInvalidPointer) {
    IUriRuntimeClass* uri = reinterpret_cast<IUriRuntimeClass*>(this);
    EXPECT_EQ(factory_->CreateUri(nullptr, &uri), E_POINTER);
    EXPECT_EQ(uri, nullptr);

    const PlatformString text(u"http://example.com/");
    EXPECT_EQ(factory_->CreateUri(text.get(), nullptr), E_POINTER);
}

TEST_F(UriClass, RawUriKeepsTheTextButTabsAndLineBreaks) {
    const struct {
        const char* text;
        const char* raw;
        const char* absolute;
    } cases[] = {
        {"http://\texample.com/\r\n", "http://example.com/", "http://example.com/"},
        {"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM", "http://example.com/"},
        {"C:\\dir\\file.msix", "C:\\dir\\file.msix", "file:///C:/dir/file.msix"},
        {"http://example.com/a b", "http://example.com/a b", "http://example.com/a%20b"},
    };
    for (const auto& c : cases) {
        Ref<IUriRuntimeClass> uri;
        ASSERT_EQ(Create(c.text, uri), S_OK) << c.text;
        EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_RawUri), c.raw);
        EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_AbsoluteUri), c.absolute);
    }
}

TEST_F(UriClass, PropertiesOfAFullUri) {
    Ref<IUriRuntimeClass> uri;
    ASSERT_EQ(Create("http://user:pass@www.Example.com:8080/dir/file.msix?q=1#frag", uri), S_OK);

    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Host), "www.example.com");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Path), "/dir/file.msix");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Query), "?q=1");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Fragment), "#frag");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_UserName), "user");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Password), "pass");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Domain), "example.com");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_Extension), ".msix");
    EXPECT_EQ(Property(uri.get(), &IUriRuntimeClass::get_DisplayUri),
              "http://www.example.com:8080/dir/file.msix?q=1#frag");
    INT32 port = 0;
    EXPECT_EQ(uri->get_Port(&port), S_OK);
    EXPECT_EQ(port, 8080);
}

TEST_F(UriClass, AbsentPartsAreNullStringsAndPortsWithoutDefaultAreFalse) {
    Ref<IUriRuntimeClass> http;
    ASSERT_EQ(Create("http://example.com", http), S_OK);
    for (auto getter : {&IUriRuntimeClass::get_Query, &IUriRuntimeClass::get_Fragment,
                        &IUriRuntimeClass::get_Password, &IUriRuntimeClass::get_UserName,
                        &IUriRuntimeClass::get_Extension})
        EXPECT_EQ(Property(http.get(), getter), "<null>");
    EXPECT_EQ(Property(http.get(), &IUriRuntimeClass::get_Path), "/");
    INT32 port = -1;
    EXPECT_EQ(http->get_Port(&port), S_OK);
    EXPECT_EQ(port, 80);

    Ref<IUriRuntimeClass> file;
    ASSERT_EQ(Create("C:\\dir\\file.msix", file), S_OK);
    EXPECT_EQ(file->get_Port(&port), S_FALSE);
    EXPECT_EQ(Property(file.get(), &IUriRuntimeClass::get_Host), "<null>");
    EXPECT_EQ(Property(file.get(), &IUriRuntimeClass::get_Path), "/C:/dir/file.msix");
}

TEST_F(UriClass, ObjectsAndFactoryAnswerTheirInterfaces) {
    Ref<IUriRuntimeClass> uri;
    ASSERT_EQ(Create("http://example.com/", uri), S_OK);
    HSTRING name = nullptr;
    ASSERT_EQ(uri->GetRuntimeClassName(&name), S_OK);
    EXPECT_EQ(Utf8(name), "Windows.Foundation.Uri");
    WindowsDeleteString(name);

    Ref<IAgileObject> agile;
    EXPECT_EQ(factory_->QueryInterface(kIid<IAgileObject>, agile.putVoid()), S_OK);
    Ref<IActivationFactory> activation;
    ASSERT_EQ(factory_->QueryInterface(kIid<IActivationFactory>, activation.putVoid()), S_OK);
    IInspectable* instance = reinterpret_cast<IInspectable*>(this);
    EXPECT_EQ(activation->ActivateInstance(&instance), E_NOTIMPL);
    EXPECT_EQ(instance, nullptr);

    Ref<IUnknown> none;
    EXPECT_EQ(uri->QueryInterface(kIid<IUriRuntimeClassFactory>, none.putVoid()), E_NOINTERFACE);
    EXPECT_EQ(GetUriFactory(kIid<IUriRuntimeClass>, none.putVoid()), E_NOINTERFACE);
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(UriClass, EqualsCombineAndCreateWithRelative) {
    Ref<IUriRuntimeClass> base;
    Ref<IUriRuntimeClass> same;
    Ref<IUriRuntimeClass> other;
    ASSERT_EQ(Create("HTTP://Example.com/dir/a.msix", base), S_OK);
    ASSERT_EQ(Create("http://example.com:80/dir/./a.msix", same), S_OK);
    ASSERT_EQ(Create("http://example.com/dir/b.msix", other), S_OK);
    boolean equal = 0;
    EXPECT_EQ(base->Equals(same.get(), &equal), S_OK);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ(base->Equals(other.get(), &equal), S_OK);
    EXPECT_EQ(equal, 0);

    const PlatformString relative(u"../lib/c.msix");
    Ref<IUriRuntimeClass> combined;
    ASSERT_EQ(base->CombineUri(relative.get(), combined.put()), S_OK);
    EXPECT_EQ(Property(combined.get(), &IUriRuntimeClass::get_AbsoluteUri),
              "http://example.com/lib/c.msix");

    const PlatformString baseText(u"file:///tmp/packages/");
    const PlatformString name(u"app%20one.msix");
    Ref<IUriRuntimeClass> created;
    ASSERT_EQ(factory_->CreateWithRelativeUri(baseText.get(), name.get(), created.put()), S_OK);
    EXPECT_EQ(LocalFilePathOf(created.get()), "/tmp/packages/app one.msix");
}

// A URI object that is not the stand-in's: every property fails.
class ForeignUri final : public IUriRuntimeClass {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != kIid<IUnknown> && iid != kIid<IInspectable> && iid != kIid<IUriRuntimeClass>)
            return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_AbsoluteUri(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DisplayUri(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Domain(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Extension(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Fragment(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Host(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Password(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Path(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Query(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_QueryParsed(IInspectable**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RawUri(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SchemeName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_UserName(HSTRING*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Port(INT32*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Suspicious(boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Equals(IUriRuntimeClass*, boolean*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CombineUri(HSTRING, IUriRuntimeClass**) override { return E_NOTIMPL; }
};

TEST_F(UriClass, HelpersReadTheStandinsObjectsOnly) {
    Ref<IUriRuntimeClass> uri;
    ASSERT_EQ(Create("FILE:///tmp/a%20b.msix", uri), S_OK);
    control::ClearCalls();

    EXPECT_EQ(SchemeOf(uri.get()), u"file");
    EXPECT_EQ(AbsoluteUriOf(uri.get()), u"file:///tmp/a%20b.msix");
    EXPECT_EQ(LocalFilePathOf(uri.get()), "/tmp/a b.msix");
    EXPECT_TRUE(control::Calls().empty());

    ForeignUri foreign;
    EXPECT_EQ(SchemeOf(&foreign), u"");
    EXPECT_EQ(AbsoluteUriOf(&foreign), u"");
    EXPECT_EQ(LocalFilePathOf(&foreign), std::nullopt);
    EXPECT_EQ(LocalFilePathOf(nullptr), std::nullopt);
}

TEST_F(UriClass, CallsAreRecordedAndPlannedFaultsReturned) {
    control::FailCall("IUriRuntimeClassFactory.CreateUri", 1, E_OUTOFMEMORY, u"planned");
    Ref<IUriRuntimeClass> uri;

    EXPECT_EQ(Create("http://example.com/", uri), E_OUTOFMEMORY);
    EXPECT_EQ(RestrictedMessage(), "planned");
    ASSERT_EQ(Create("http://example.com/", uri), S_OK);
    const auto calls = control::CallsOf("IUriRuntimeClassFactory.CreateUri");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].arguments, std::vector<std::string>{"http://example.com/"});
}

}  // namespace
}  // namespace standin::classes
