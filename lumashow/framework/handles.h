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
// All owners move and none copies; Attach takes ownership (releasing what
// was held), Detach gives it away, Close/Reset release now.
#pragma once

#include <windows.h>
#include <unknwn.h>

// A kernel handle closed with CloseHandle: event, thread, mutex, semaphore,
// file mapping, process or file.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Close(); }
    CHandle(CHandle&& other) noexcept : m_handle(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    operator HANDLE() const { return m_handle; }
    // False for null and for INVALID_HANDLE_VALUE (what CreateFile returns on failure).
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return IsValid(); }

    void Attach(HANDLE handle)
    {
        if (handle == m_handle)
            return;
        Close();
        m_handle = handle;
    }
    HANDLE Detach()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Close()
    {
        if (IsValid())
            ::CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

// A view of a file mapping, unmapped with UnmapViewOfFile.
class CMappedView {
public:
    CMappedView() = default;
    explicit CMappedView(void* view) : m_view(view) {}
    ~CMappedView() { Unmap(); }
    CMappedView(CMappedView&& other) noexcept : m_view(other.Detach()) {}
    CMappedView& operator=(CMappedView&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;

    void* Get() const { return m_view; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_view);
    }
    bool IsValid() const { return m_view != nullptr; }
    explicit operator bool() const { return IsValid(); }

    void Attach(void* view)
    {
        if (view == m_view)
            return;
        Unmap();
        m_view = view;
    }
    void* Detach()
    {
        void* view = m_view;
        m_view = nullptr;
        return view;
    }
    void Unmap()
    {
        if (m_view)
            ::UnmapViewOfFile(m_view);
        m_view = nullptr;
    }

private:
    void* m_view = nullptr;
};

// A movable global memory block (GlobalAlloc .. GlobalFree); Detach hands it
// to an owner that frees it itself (a stream, the clipboard).
class CGlobalMemory {
public:
    CGlobalMemory() = default;
    explicit CGlobalMemory(HGLOBAL block) : m_block(block) {}
    ~CGlobalMemory() { Free(); }
    CGlobalMemory(CGlobalMemory&& other) noexcept : m_block(other.Detach()) {}
    CGlobalMemory& operator=(CGlobalMemory&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_block = other.Detach();
        }
        return *this;
    }
    CGlobalMemory(const CGlobalMemory&) = delete;
    CGlobalMemory& operator=(const CGlobalMemory&) = delete;

    bool Allocate(SIZE_T bytes, UINT flags = GMEM_MOVEABLE)
    {
        Free();
        m_block = ::GlobalAlloc(flags, bytes);
        return m_block != nullptr;
    }
    HGLOBAL Get() const { return m_block; }
    bool IsValid() const { return m_block != nullptr; }
    HGLOBAL Detach()
    {
        HGLOBAL block = m_block;
        m_block = nullptr;
        return block;
    }
    void Free()
    {
        if (m_block)
            ::GlobalFree(m_block);
        m_block = nullptr;
    }

private:
    HGLOBAL m_block = nullptr;
};

// A COM interface pointer, released with the object. Attach and Out take over
// a reference the caller already holds; Copy adds one.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    explicit CComPtr(T* pointer) : m_p(pointer) {}
    ~CComPtr() { Reset(); }
    CComPtr(CComPtr&& other) noexcept : m_p(other.Detach()) {}
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != &other)
            Attach(other.Detach());
        return *this;
    }
    CComPtr(const CComPtr&) = delete;
    CComPtr& operator=(const CComPtr&) = delete;

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Releases the held pointer and returns the place for a creator to fill.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    void Attach(T* pointer)
    {
        if (pointer == m_p)
            return;
        Reset();
        m_p = pointer;
    }
    // Holds `pointer` with a reference of its own.
    void Copy(T* pointer)
    {
        if (pointer)
            pointer->AddRef();
        T* previous = m_p;
        m_p = pointer;
        if (previous)
            previous->Release();
    }
    T* Detach()
    {
        T* pointer = m_p;
        m_p = nullptr;
        return pointer;
    }
    void Reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // Asks the held object for interface `iid` into `target`.
    template <class U>
    HRESULT QueryInterface(REFIID iid, CComPtr<U>& target) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(iid, target.OutVoid());
    }

private:
    T* m_p = nullptr;
};
