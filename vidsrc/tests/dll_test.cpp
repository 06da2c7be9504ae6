// vidsrc.dll as the player binds it: LoadLibrary and GetProcAddress by the
// plain names (the skip included), then the same checks as the in-process
// test.
#include <windows.h>

#include "entry_point_checks.h"

namespace {

// Each test gets a fresh fixture, so the library is loaded and the four pointers are looked up
// again for every test.
class DllBinding : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("vidsrc.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
        // The step through void* avoids compiler warnings about casting between unrelated function
        // types.
        api_.init = reinterpret_cast<AmvInforInitFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AmvInforInit")));
        api_.decode = reinterpret_cast<AmvDecoderFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AmvDecoder")));
        api_.close = reinterpret_cast<AmvCloseFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AmvClose")));
        api_.seek =
            reinterpret_cast<AmvSeekSecondFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AmvSeekSecond")));
        // GetProcAddress gives null for a missing name; a failure here skips the test body, so no
        // null pointer is called.
        ASSERT_TRUE(api_.init && api_.decode && api_.close && api_.seek) << "an entry point is missing";
    }
    void TearDown() override {
        // Runs even after a failed SetUp, when module_ may be null.
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    EntryPoints api_{};
};

}  // namespace

TEST_F(DllBinding, DecodesAMovieSecondBySecond) { checkMovieThroughEntryPoints(api_, testkit::tempPath("dll_")); }

// The check appends its own name to the prefix, giving a file ending in dll_entry_points_seek.amv.
TEST_F(DllBinding, SkipLandsWhereDecodingDoes) { checkSeekThroughEntryPoints(api_, testkit::tempPath("dll_")); }

TEST_F(DllBinding, RefusesWhatItCannotServe) { checkRefusals(api_, testkit::tempPath("dll_")); }
