// Owners of kernel handles, mapped views, global memory blocks and COM
// interface pointers: each releases what it holds when it goes, so no early
// return leaks one.
//
//   CHandle event(::CreateEventA(nullptr, TRUE, FALSE, nullptr));   // CloseHandle at the end
//   if (!event) return false;                                       // null and INVALID_HANDLE_VALUE are empty
//   CHandle file(::CreateFileA(path, ...));                         // same owner for files
//   CHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "_NAME_"));
//   CMappedView view(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));   // UnmapViewOfFile at the end
//   auto* bytes = view.As<BYTE>();
//
//   CComPtr<IDirectSound> sound;
//   if (FAILED(::DirectSoundCreate(nullptr, sound.Out(), nullptr))) ...   // Out(): releases, then receives
//   sound->SetCooperativeLevel(...);                                       // Release at the end
//   CComPtr<IDirectSoundNotify> notify;
//   buffer.QueryInterface(IID_IDirectSoundNotify, notify);
//
// All owners share one shape (CHandleOwner, also behind the GDI owners of
// gdi.h): they move and never copy; Attach takes ownership (releasing what
// was held, keeping it when it is the same), Detach gives it away, Reset (or
// the owner's own word: Close, Unmap, Free, DeleteObject) releases now.
#pragma once

#include <windows.h>
#include <unknwn.h>

// Holds one value of a handle type and releases it through Traits (static
// Release(Value), and Empty(), the value that means none) when it goes.
template <class Value, class Traits>
class CHandleOwner {
public:
    CHandleOwner() = default;
    explicit CHandleOwner(Value value) : m_value(value) {}
    ~CHandleOwner() { Reset(); }
    CHandleOwner(CHandleOwner&& other) noexcept : m_value(other.Detach()) {}
    CHandleOwner& operator=(CHandleOwner&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CHandleOwner(const CHandleOwner&) = delete;
    CHandleOwner& operator=(const CHandleOwner&) = delete;

    Value Get() const { return m_value; }
    bool IsValid() const { return Traits::IsValid(m_value); }
    explicit operator bool() const { return IsValid(); }

    void Attach(Value value)
    {
        if (value == m_value)
            return;
        Reset();
        m_value = value;
    }
    Value Detach()
    {
        Value value = m_value;
        m_value = Traits::Empty();
        return value;
    }
    void Reset()
    {
        if (IsValid())
            Traits::Release(m_value);
        m_value = Traits::Empty();
    }

protected:
    // The place a creator fills (after the held value was released).
    Value* Place()
    {
        Reset();
        return &m_value;
    }

private:
    Value m_value = Traits::Empty();
};

struct KernelHandleTraits {
    static HANDLE Empty() { return nullptr; }
    // CreateFile reports failure with INVALID_HANDLE_VALUE, the others with null.
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { ::CloseHandle(handle); }
};

// A kernel handle closed with CloseHandle: event, thread, mutex, semaphore,
// file mapping, process or file.
class CHandle : public CHandleOwner<HANDLE, KernelHandleTraits> {
public:
    using CHandleOwner::CHandleOwner;
    operator HANDLE() const { return Get(); }
    void Close() { Reset(); }
};

struct MappedViewTraits {
    static void* Empty() { return nullptr; }
    static bool IsValid(void* view) { return view != nullptr; }
    static void Release(void* view) { ::UnmapViewOfFile(view); }
};

// A view of a file mapping, unmapped with UnmapViewOfFile.
class CMappedView : public CHandleOwner<void*, MappedViewTraits> {
public:
    using CHandleOwner::CHandleOwner;
    template <class T>
    T* As() const
    {
        return static_cast<T*>(Get());
    }
    void Unmap() { Reset(); }
};

struct GlobalMemoryTraits {
    static HGLOBAL Empty() { return nullptr; }
    static bool IsValid(HGLOBAL block) { return block != nullptr; }
    static void Release(HGLOBAL block) { ::GlobalFree(block); }
};

// A global memory block (GlobalAlloc .. GlobalFree); Detach hands it to an
// owner that frees it itself (a stream, the clipboard).
class CGlobalMemory : public CHandleOwner<HGLOBAL, GlobalMemoryTraits> {
public:
    using CHandleOwner::CHandleOwner;
    bool Allocate(SIZE_T bytes, UINT flags = GMEM_MOVEABLE)
    {
        Attach(::GlobalAlloc(flags, bytes));
        return IsValid();
    }
    void Free() { Reset(); }
};

template <class T>
struct ComTraits {
    static T* Empty() { return nullptr; }
    static bool IsValid(T* pointer) { return pointer != nullptr; }
    static void Release(T* pointer) { pointer->Release(); }
};

// A COM interface pointer, released with the object. Attach and Out take over
// a reference the caller already holds; Copy adds one.
template <class T>
class CComPtr : public CHandleOwner<T*, ComTraits<T>> {
    using Base = CHandleOwner<T*, ComTraits<T>>;

public:
    using Base::Base;
    T* operator->() const { return this->Get(); }
    // Releases the held pointer and returns the place for a creator to fill.
    T** Out() { return this->Place(); }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    // Holds `pointer` with a reference of its own.
    void Copy(T* pointer)
    {
        if (pointer)
            pointer->AddRef();
        T* previous = this->Detach();
        this->Attach(pointer);
        if (previous)
            previous->Release();
    }
    // Asks the held object for interface `iid` into `target`.
    template <class U>
    HRESULT QueryInterface(REFIID iid, CComPtr<U>& target) const
    {
        if (!this->Get())
            return E_POINTER;
        return this->Get()->QueryInterface(iid, target.OutVoid());
    }
};
