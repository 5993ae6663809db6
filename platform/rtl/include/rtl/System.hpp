#pragma once

#include "RtlExport.hpp"

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::uint8_t D4[8] = {};

    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time; a malformed literal
    // fails to compile because the throw is not a constant expression.
    static consteval TGUID Parse(const char *s)
    {
        auto hex = [](char c) -> std::uint32_t {
            if (c >= '0' && c <= '9') return std::uint32_t(c - '0');
            if (c >= 'a' && c <= 'f') return std::uint32_t(c - 'a' + 10);
            if (c >= 'A' && c <= 'F') return std::uint32_t(c - 'A' + 10);
            throw "bad GUID digit";
        };
        auto field = [&](int pos, int digits) {
            std::uint32_t v = 0;
            for (int i = 0; i < digits; ++i)
                v = v << 4 | hex(s[pos + i]);
            return v;
        };
        if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' ||
            s[37] != '}' || s[38] != '\0')
            throw "bad GUID layout";
        TGUID g;
        g.D1 = field(1, 8);
        g.D2 = std::uint16_t(field(10, 4));
        g.D3 = std::uint16_t(field(15, 4));
        g.D4[0] = std::uint8_t(field(20, 2));
        g.D4[1] = std::uint8_t(field(22, 2));
        for (int i = 0; i < 6; ++i)
            g.D4[2 + i] = std::uint8_t(field(25 + 2 * i, 2));
        return g;
    }

    friend constexpr bool operator==(const TGUID &, const TGUID &) = default;

    RTL_EXPORT QString ToString() const;
};

// Declares an interface's identity inside its body: its base in the single chain, its GUID
// and its name (for the cast error's message).
#define RTL_INTERFACE(Name, BaseName, Guid)                                                        \
    using Base = BaseName;                                                                         \
    static constexpr TGUID IID = TGUID::Parse(Guid);                                               \
    static constexpr const char16_t *InterfaceName = u## #Name;

// The root of every interface: COM-like, pure virtual, and without a virtual destructor, so
// that each interface's method table is exactly the list of its operations.
struct IInterface {
    using Base = void;
    static constexpr TGUID IID = TGUID::Parse("{00000000-0000-0000-C000-000000000046}");
    static constexpr const char16_t *InterfaceName = u"IInterface";

    virtual HRESULT QueryInterface(const TGUID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IInterface() = default;
};

// True when iid names I or one of the interfaces I extends.
template <class I> constexpr bool InterfaceChainHas(const TGUID &iid)
{
    if constexpr (std::is_void_v<I>)
        return false;
    else
        return I::IID == iid || InterfaceChainHas<typename I::Base>(iid);
}

// Reference counting for objects that answer interfaces. Instances die when their count falls
// to zero, so the destructor is protected: `delete` from outside fails to compile.
class RTL_EXPORT TInterfacedObject {
public:
    TInterfacedObject(const TInterfacedObject &) = delete;
    TInterfacedObject &operator=(const TInterfacedObject &) = delete;

    int RefCount() const noexcept { return FRefCount.load(std::memory_order_relaxed); }

    // Objects alive in this process; lets tests prove that nothing leaked.
    static int LiveInstances() noexcept;

protected:
    TInterfacedObject() noexcept;
    virtual ~TInterfacedObject();

    ULONG DoAddRef() noexcept;
    ULONG DoRelease() noexcept;

private:
    std::atomic<int> FRefCount{0};
};

// The implementation of IInterface for a class whose interfaces form the chain ending in I:
// every interface of the chain is answered by the same method table.
template <class I> class TInterfacedImpl : public TInterfacedObject, public I {
public:
    HRESULT QueryInterface(const TGUID &iid, void **object) override
    {
        if (InterfaceChainHas<I>(iid)) {
            *object = static_cast<I *>(this);
            DoAddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return DoAddRef(); }
    ULONG Release() override { return DoRelease(); }

protected:
    TInterfacedImpl() = default;
    ~TInterfacedImpl() override = default;
};

// The one smart pointer for interface references: AddRef on copy, Release on drop.
template <class T> class InterfacePtr {
public:
    InterfacePtr() noexcept = default;
    InterfacePtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p.
    explicit InterfacePtr(T *p) noexcept : FPtr(p)
    {
        if (FPtr) FPtr->AddRef();
    }
    InterfacePtr(const InterfacePtr &o) noexcept : InterfacePtr(o.FPtr) {}
    InterfacePtr(InterfacePtr &&o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U *, T *>>>
    InterfacePtr(const InterfacePtr<U> &o) noexcept : InterfacePtr(static_cast<T *>(o.get()))
    {
    }
    ~InterfacePtr() { reset(); }

    InterfacePtr &operator=(InterfacePtr o) noexcept
    {
        std::swap(FPtr, o.FPtr);
        return *this;
    }

    // Adopts a reference the caller already owns (as QueryInterface hands out).
    static InterfacePtr Adopt(T *p) noexcept
    {
        InterfacePtr r;
        r.FPtr = p;
        return r;
    }

    void reset() noexcept
    {
        if (T *p = std::exchange(FPtr, nullptr)) p->Release();
    }
    T *get() const noexcept { return FPtr; }
    T *operator->() const noexcept { return FPtr; }
    T &operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }

private:
    T *FPtr = nullptr;
};

[[noreturn]] RTL_EXPORT void RaiseInterfaceCastError(const char16_t *interfaceName);

// Asks obj for interface T; a nil object or one that does not answer raises EIntfCastError.
template <class T, class U> InterfacePtr<T> interface_cast(const InterfacePtr<U> &obj)
{
    void *out = nullptr;
    if (!obj || obj->QueryInterface(T::IID, &out) != S_OK || !out)
        RaiseInterfaceCastError(T::InterfaceName);
    return InterfacePtr<T>::Adopt(static_cast<T *>(out));
}

// Asks obj for interface T; an empty pointer when it does not answer.
template <class T, class U> InterfacePtr<T> Supports(const InterfacePtr<U> &obj)
{
    void *out = nullptr;
    if (!obj || obj->QueryInterface(T::IID, &out) != S_OK || !out) return {};
    return InterfacePtr<T>::Adopt(static_cast<T *>(out));
}
