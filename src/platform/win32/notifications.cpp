// Toasts through the Windows Runtime notification API, reached over its COM ABI. The few
// interfaces needed are declared here (the MinGW headers do not carry them), and the runtime
// functions are looked up in combase.dll at run time, so a system without them (before Windows 8)
// simply reports the facility as absent.
//
// For a desktop program Windows shows a toast only when the AppUserModelID it names belongs to a
// shortcut in the Start menu. The installer must therefore create a shortcut to the program in
// %APPDATA%\Microsoft\Windows\Start Menu\Programs (for example "Tarvo - Ombral.lnk") whose
// property System.AppUserModel.ID (PKEY_AppUserModel_ID) is "Tarvo-Ombral". Without it Show()
// succeeds but nothing is displayed.

#include "platform/notifications.h"

#include "platform/common/utf.h"

#include <windows.h>

#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <cstdio>
#include <string>

namespace platform::notifications {
namespace {

// --- The interfaces used, in their ABI vtable order. -------------------------------------------

struct IXmlDocument : IInspectable {};  // only passed along

// The methods here and in the interfaces below are called by vtable position, so their order and
// signatures are part of the contract. IInspectable already takes slots 0 to 5 (three from
// IUnknown, three of its own), which puts LoadXml in slot 6.
struct IXmlDocumentIO : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, IInspectable* settings) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(IInspectable* file,
                                                      IInspectable** operation) = 0;
};

struct IToastNotification : IInspectable {};  // only passed along

struct IToastNotificationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                              IToastNotification** value) = 0;
};

// Show must stay the first method, directly after the inherited ones. Methods can be left off the
// end of such a declaration, but not out of its middle, since that would shift the slots after the
// gap.
struct IToastNotifier : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* notification) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Setting(int* value) = 0;
    // AddToSchedule, RemoveFromSchedule and GetScheduledToastNotifications follow; unused.
};

struct IToastNotificationManagerStatics : IInspectable {
    // Holds slot 6 so that CreateToastNotifierWithId falls on slot 7. Removing this declaration
    // would send that call to the wrong function.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id,
                                                                IToastNotifier** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(int type, IXmlDocument** result) = 0;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics
constexpr IID kIidManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
// Windows.UI.Notifications.IToastNotificationFactory
constexpr IID kIidToastFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
// Windows.Data.Xml.Dom.IXmlDocument
constexpr IID kIidXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
// Windows.Data.Xml.Dom.IXmlDocumentIO
constexpr IID kIidXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

// --- The runtime functions, from combase.dll. --------------------------------------------------

using RoInitializeFn = HRESULT(WINAPI*)(RO_INIT_TYPE);
using RoUninitializeFn = void(WINAPI*)();
using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using RoActivateInstanceFn = HRESULT(WINAPI*)(HSTRING, IInspectable**);
using WindowsCreateStringFn = HRESULT(WINAPI*)(PCNZWCH, UINT32, HSTRING*);
using WindowsDeleteStringFn = HRESULT(WINAPI*)(HSTRING);

// Owns the loaded combase.dll and the function pointers taken from it. The pointers are usable
// only while the library stays loaded, so this object must outlive each HString and COM pointer
// made through it. Pass it by reference: a copy would free the library a second time.
struct Runtime {
    HMODULE library = nullptr;
    RoInitializeFn initialize = nullptr;
    RoUninitializeFn uninitialize = nullptr;
    RoGetActivationFactoryFn get_factory = nullptr;
    RoActivateInstanceFn activate = nullptr;
    WindowsCreateStringFn create_string = nullptr;
    WindowsDeleteStringFn delete_string = nullptr;

    ~Runtime() {
        if (library) {
            FreeLibrary(library);
        }
    }

    // Fn is deduced from the member passed in, so each call casts the address to that member's own
    // function type. Needs library to be loaded already.
    template <typename Fn>
    bool find(Fn& target, const char* name) {
        target = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
        return target != nullptr;
    }

    // Stops at the first name that is not found, leaving the later pointers null, so nothing may
    // be called through this object after a false result. The destructor still frees the library
    // in that case.
    bool load() {
        library = LoadLibraryW(L"combase.dll");
        return library && find(initialize, "RoInitialize") &&
               find(uninitialize, "RoUninitialize") &&
               find(get_factory, "RoGetActivationFactory") &&
               find(activate, "RoActivateInstance") && find(create_string, "WindowsCreateString") &&
               find(delete_string, "WindowsDeleteString");
    }
};

// Owns one COM reference and releases it on destruction. It never calls AddRef: the pointers
// stored in it come from calls that hand over a reference already counted for the caller.
template <typename T>
struct ComPtr {
    T* p = nullptr;
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p) {
            p->Release();
        }
    }
    T* operator->() const { return p; }
    // For calls that return an interface through void**. Use it, or the address of p, only while p
    // is null, because the new pointer overwrites the old one without releasing it.
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Owns an HSTRING made from UTF-16 text. It keeps a reference to the Runtime, which must therefore
// still exist when the destructor calls delete_string.
class HString {
public:
    HString(const Runtime& runtime, const std::u16string& text) : runtime_(runtime) {
        // WindowsCreateString copies the characters, so the text may be a temporary. The length is
        // passed in UTF-16 units without the terminator. Empty text gives a null HSTRING together
        // with success, which is why failure is read from result() and not from get().
        result_ = runtime_.create_string(reinterpret_cast<PCNZWCH>(text.c_str()),
                                         static_cast<UINT32>(text.size()), &value_);
    }
    ~HString() {
        if (value_) {
            runtime_.delete_string(value_);
        }
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    HRESULT result() const { return result_; }
    HSTRING get() const { return value_; }

private:
    const Runtime& runtime_;
    HSTRING value_ = nullptr;
    HRESULT result_ = E_FAIL;
};

// Builds an error such as "step (0x80070005: Access is denied)". When the system has no message
// for the code, only the number appears between the parentheses.
std::string hresult_text(const char* step, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    std::string text = std::string(step) + " (" + code;
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and stores its address
    // in buffer, hence the cast of a pointer to a pointer and the LocalFree below. IGNORE_INSERTS
    // keeps placeholders such as %1 as they are, since no arguments are supplied for them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (length > 0 && buffer) {
        std::u16string message(reinterpret_cast<const char16_t*>(buffer), length);
        // System messages usually end in a full stop and a line break, which would look wrong
        // before the closing parenthesis.
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' ||
                                    message.back() == u' ' || message.back() == u'.')) {
            message.pop_back();
        }
        text += ": " + platform::utf::to_utf8(message);
    }
    if (buffer) {
        LocalFree(buffer);
    }
    return text + ")";
}

// Replaces the five characters with a special meaning in XML, so that "R&D" grows from 3 to 7
// characters. Going byte by byte is fine for UTF-8, because the bytes of a multibyte character are
// all 0x80 or above and match none of the cases.
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Title and message come from the caller and must pass through xml_escaped; otherwise a single "<"
// in them could make LoadXml reject the document. The other parts are fixed text chosen by the
// flags.
std::string toast_xml(const Notification& n) {
    std::string audio;
    if (n.default_sound) {
        audio = std::string("<audio src=\"ms-winsoundevent:Notification.Default\" loop=\"") +
                (n.loop_sound ? "true" : "false") + "\"/>";
    } else {
        // Silence has to be requested: a toast without an audio element plays the default sound.
        // loop_sound has no effect on this branch.
        audio = "<audio silent=\"true\"/>";
    }
    return std::string("<toast duration=\"") + (n.duration == Duration::Long ? "long" : "short") +
           "\"><visual><binding template=\"ToastGeneric\"><text>" + xml_escaped(n.title) +
           "</text><text>" + xml_escaped(n.message) + "</text></binding></visual>" + audio +
           "</toast>";
}

// The texts the runtime is asked for, as HSTRINGs.
struct ToastTexts {
    // Creates all five strings even if one fails, since a constructor here has no return value to
    // report it with. Call error() before using any of them.
    ToastTexts(const Runtime& rt, const Notification& n)
        : manager_class(rt, u"Windows.UI.Notifications.ToastNotificationManager"),
          toast_class(rt, u"Windows.UI.Notifications.ToastNotification"),
          xml_class(rt, u"Windows.Data.Xml.Dom.XmlDocument"),
          app_id(rt, platform::utf::to_utf16(n.app_id)),
          xml(rt, platform::utf::to_utf16(toast_xml(n))) {}

    // The first text that could not be created, as an error.
    std::optional<std::string> error() const {
        for (const HString* s : {&manager_class, &toast_class, &xml_class, &app_id, &xml}) {
            if (FAILED(s->result())) {
                return hresult_text("falha ao criar texto do Windows Runtime", s->result());
            }
        }
        return std::nullopt;
    }

    HString manager_class;
    HString toast_class;
    HString xml_class;
    HString app_id;
    HString xml;
};

// Asks for the class's static interface through its activation factory, without creating a manager
// object. On success notifier owns the result; on failure the text names the step that failed.
std::optional<std::string> create_notifier(const Runtime& rt, const ToastTexts& texts,
                                           ComPtr<IToastNotifier>& notifier) {
    ComPtr<IToastNotificationManagerStatics> manager;
    HRESULT hr = rt.get_factory(texts.manager_class.get(), kIidManagerStatics, manager.out());
    if (FAILED(hr)) {
        return hresult_text("serviço de notificações do Windows indisponível", hr);
    }
    // The variant with an id is needed because an ordinary desktop program has no package identity
    // from which Windows could derive one.
    hr = manager->CreateToastNotifierWithId(texts.app_id.get(), &notifier.p);
    if (FAILED(hr)) {
        return hresult_text("falha ao criar o notificador", hr);
    }
    return std::nullopt;
}

// The toast's XML, loaded into a document of the runtime.
std::optional<std::string> load_content(const Runtime& rt, const ToastTexts& texts,
                                        ComPtr<IXmlDocument>& content) {
    // One XML object is used through two interfaces: IXmlDocumentIO parses the text, and
    // IXmlDocument is the type the toast factory accepts. Each QueryInterface adds its own
    // reference, so content stays valid after document and loader are released here.
    ComPtr<IInspectable> document;
    HRESULT hr = rt.activate(texts.xml_class.get(), &document.p);
    if (FAILED(hr)) {
        return hresult_text("falha ao criar o documento XML", hr);
    }
    ComPtr<IXmlDocumentIO> loader;
    hr = document->QueryInterface(kIidXmlDocumentIO, loader.out());
    if (SUCCEEDED(hr)) {
        // Parses the markup, so XML that is not well formed is reported from here. Each later step
        // runs only if hr is still a success, which lets one check below cover all three.
        hr = loader->LoadXml(texts.xml.get());
    }
    if (SUCCEEDED(hr)) {
        hr = document->QueryInterface(kIidXmlDocument, content.out());
    }
    if (FAILED(hr)) {
        return hresult_text("falha ao montar o conteúdo da notificação", hr);
    }
    return std::nullopt;
}

// A toast is constructed from its content, so it comes from a factory method and not from
// rt.activate, which takes no arguments. content is only borrowed; the caller keeps its reference.
std::optional<std::string> create_toast(const Runtime& rt, const ToastTexts& texts,
                                        IXmlDocument* content, ComPtr<IToastNotification>& toast) {
    ComPtr<IToastNotificationFactory> factory;
    HRESULT hr = rt.get_factory(texts.toast_class.get(), kIidToastFactory, factory.out());
    if (SUCCEEDED(hr)) {
        hr = factory->CreateToastNotification(content, &toast.p);
    }
    if (FAILED(hr)) {
        return hresult_text("falha ao criar a notificação", hr);
    }
    return std::nullopt;
}

// Runs the steps in order and returns the first error, or nullopt once Show has accepted the
// toast. The strings and COM pointers are all locals, so they are released on return, while the
// runtime is still initialised.
std::optional<std::string> show_with(const Runtime& rt, const Notification& n) {
    const ToastTexts texts(rt, n);
    if (auto error = texts.error()) {
        return error;
    }
    ComPtr<IToastNotifier> notifier;
    if (auto error = create_notifier(rt, texts, notifier)) {
        return error;
    }
    ComPtr<IXmlDocument> content;
    if (auto error = load_content(rt, texts, content)) {
        return error;
    }
    ComPtr<IToastNotification> toast;
    if (auto error = create_toast(rt, texts, content.p, toast)) {
        return error;
    }
    const HRESULT hr = notifier->Show(toast.p);
    if (FAILED(hr)) {
        return hresult_text("falha ao mostrar a notificação", hr);
    }
    return std::nullopt;
}

}  // namespace

// Loads, initialises and releases the runtime for each call. runtime is declared first and so
// destroyed last, after the other locals; the library must not go while its functions are still
// needed.
std::optional<std::string> show(const Notification& notification) {
    Runtime runtime;
    if (!runtime.load()) {
        return std::string("Windows Runtime indisponível (combase.dll)");
    }
    const HRESULT init = runtime.initialize(RO_INIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE: the thread already runs in another apartment, which serves as well.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) {
        return hresult_text("falha ao iniciar o Windows Runtime", init);
    }
    // Exceptions, for example from a failed allocation, are caught so that the uninitialize call
    // below is still reached.
    std::optional<std::string> error;
    try {
        error = show_with(runtime, notification);
    } catch (...) {
        error = std::string("erro desconhecido");
    }
    // Only a successful initialize is paired with uninitialize. That includes S_FALSE, returned
    // when the thread was already initialised in this mode, but not RPC_E_CHANGED_MODE, which
    // added nothing to undo.
    if (SUCCEEDED(init)) {
        runtime.uninitialize();
    }
    return error;
}

}  // namespace platform::notifications
