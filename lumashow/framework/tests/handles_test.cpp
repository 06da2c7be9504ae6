// Owners of kernel handles, mapped views, global blocks and COM pointers:
// each releases exactly once, and moving or detaching hands the release on.
#include "framework/handles.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

bool IsOpenHandle(HANDLE handle)
{
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

TEST(Handles, KernelHandlesCloseOnceAndMovingHandsTheCloseOn)
{
    HANDLE raw = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        CHandle event(raw);
        EXPECT_TRUE(event.IsValid());
        CHandle moved(std::move(event));
        EXPECT_FALSE(event.IsValid());
        EXPECT_EQ(moved.Get(), raw);
        EXPECT_TRUE(::SetEvent(moved));
        EXPECT_TRUE(IsOpenHandle(raw));
    }
    EXPECT_FALSE(IsOpenHandle(raw));

    // Failed creations of both kinds are empty and close nothing.
    CHandle missing(::CreateFileA("Z:\\no\\such\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(missing.Get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_FALSE(static_cast<bool>(CHandle()));

    // Attach closes what was held; Detach gives the handle away unclosed.
    HANDLE first = ::CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE second = ::CreateMutexA(nullptr, FALSE, nullptr);
    CHandle mutex(first);
    mutex.Attach(second);
    EXPECT_FALSE(IsOpenHandle(first));
    mutex.Attach(second);  // the same handle again keeps it open
    EXPECT_TRUE(IsOpenHandle(second));
    HANDLE kept = mutex.Detach();
    EXPECT_EQ(mutex.Get(), nullptr);
    EXPECT_TRUE(IsOpenHandle(kept));
    ::CloseHandle(kept);
}

TEST(Handles, MappedViewsUnmapAndTheMappingCloses)
{
    CHandle mapping(::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_TRUE(mapping.IsValid());
    void* address = nullptr;
    {
        CMappedView view(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        ASSERT_TRUE(view.IsValid());
        address = view.Get();
        view.As<char>()[0] = 'x';
        CMappedView second(::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        EXPECT_EQ(second.As<char>()[0], 'x');  // the same memory
    }
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(::VirtualQuery(address, &info, sizeof(info)), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
}

TEST(Handles, GlobalBlocksAreFreedUnlessDetached)
{
    CGlobalMemory block;
    ASSERT_TRUE(block.Allocate(64));
    HGLOBAL kept = block.Detach();
    EXPECT_FALSE(block.IsValid());
    EXPECT_EQ(::GlobalSize(kept), 64u);
    CGlobalMemory owner(kept);
    owner.Free();
    EXPECT_EQ(::GlobalFlags(kept), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

// A COM object that counts its references.
class CCounted : public IUnknown {
public:
    ULONG m_references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!IsEqualIID(iid, IID_IUnknown)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }
};

TEST(Handles, ComPointersReleaseTheirOwnReferenceOnly)
{
    CCounted object;
    {
        CComPtr<IUnknown> owner(&object);  // takes over the creator's reference
        CComPtr<IUnknown> copy;
        copy.Copy(owner.Get());
        EXPECT_EQ(object.m_references, 2u);
        copy.Copy(owner.Get());  // the same pointer again: still one reference of its own
        EXPECT_EQ(object.m_references, 2u);
        CComPtr<IUnknown> asked;
        EXPECT_EQ(owner.QueryInterface(IID_IUnknown, asked), S_OK);
        EXPECT_EQ(object.m_references, 3u);
        EXPECT_EQ(owner.QueryInterface(IID_IClassFactory, asked), E_NOINTERFACE);  // Out() released the old one first
        EXPECT_EQ(object.m_references, 2u);
        CComPtr<IUnknown> moved(std::move(copy));
        EXPECT_EQ(copy.Get(), nullptr);
        EXPECT_EQ(object.m_references, 2u);
    }
    EXPECT_EQ(object.m_references, 0u);
    CComPtr<IUnknown> empty;
    CComPtr<IUnknown> target;
    EXPECT_EQ(empty.QueryInterface(IID_IUnknown, target), E_POINTER);
}

}  // namespace
