/*
 * Turns a device-independent bitmap into a PNG file in two stages: WIC encodes it under a
 * temporary name, then a rename gives it the first free final name. SaveSnapshot only looks up the
 * folder and passes everything on to SaveSnapshotIn, which checks the folder, converts the rows,
 * writes and renames, in that order. Each stage that fails fills in the error text and returns
 * with saved still false. The name and error fields are thus the whole report, and nothing is kept
 * between calls.
 */
#include "ui/snapshot_png.h"

#include "framework/handles.h"
#include "framework/narrow_path.h"
#include "ui/snapshot_name.h"

#include <shlobj.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

// A name is tried this many times before the folder counts as full of them.
constexpr int kNameAttempts = 1000;

// Takes Win32 error codes and HRESULTs alike, and never returns an empty string: code 5 without a
// system text would give "error 0x00000005".
std::string SystemMessage(DWORD code)
{
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast; the memory it receives must go back through LocalFree. Inserts are ignored
    // because no arguments are passed to fill them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text)
        LocalFree(text);
    // System texts usually end in a full stop and a line break, which would look odd inside a
    // notice.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    if (message.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "error 0x%08lX", static_cast<unsigned long>(code));
        message = number;
    }
    return message;
}

// The user's Pictures folder, made when missing; empty when there is none.
std::wstring PicturesFolder()
{
    std::wstring folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &known)) && known)
        folder = known;
    // The buffer is to be released whether or not the call succeeded; null is accepted.
    CoTaskMemFree(known);
    if (folder.empty()) {
        wchar_t path[MAX_PATH] = {};
        if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, nullptr, 0, path)))
            folder = path;
    }
    return folder;
}

// Writes the rows as a PNG to `path` (created or replaced: a name of our own).
HRESULT WritePng(const std::wstring& path, const std::vector<uint8_t>& rows, UINT width, UINT height)
{
    // Each step runs only while result is a success, so the first failure is the one returned and
    // no later step touches an interface that was not created.
    CComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.OutVoid());
    CComPtr<IWICStream> stream;
    if (SUCCEEDED(result))
        result = factory->CreateStream(stream.Out());
    if (SUCCEEDED(result))
        result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    CComPtr<IWICBitmapEncoder> encoder;
    if (SUCCEEDED(result))
        result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out());
    if (SUCCEEDED(result))
        result = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    CComPtr<IWICBitmapFrameEncode> frame;
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(frame.Out(), nullptr);
    if (SUCCEEDED(result))
        result = frame->Initialize(nullptr);
    if (SUCCEEDED(result))
        result = frame->SetSize(width, height);
    // SetPixelFormat writes back the format the encoder chose, so this must be a variable and be
    // compared afterwards.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result))
        result = frame->SetPixelFormat(&format);
    // The encoder may only take another layout; ours is the one it must take.
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        result = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
    // The rows are packed without padding, so the stride is exactly three bytes a pixel: 9 for a
    // width of 3.
    if (SUCCEEDED(result))
        result = frame->WritePixels(height, width * 3, static_cast<UINT>(rows.size()),
                                    const_cast<BYTE*>(rows.data()));
    if (SUCCEEDED(result))
        result = frame->Commit();
    // The order matters: the frame is committed before the encoder that holds it, and the stream
    // last.
    if (SUCCEEDED(result))
        result = encoder->Commit();
    if (SUCCEEDED(result))
        result = stream->Commit(STGC_DEFAULT);
    return result;  // the stream closes the file as it goes
}

}  // namespace

SnapshotResult SaveSnapshot(const std::string& stem, const BITMAPINFOHEADER& format, const uint8_t* dib,
                            size_t dibBytes)
{
    const std::wstring folder = PicturesFolder();
    if (folder.empty()) {
        SnapshotResult result;
        result.error = "no Pictures folder";
        return result;
    }
    return SaveSnapshotIn(folder, stem, format, dib, dibBytes);
}

SnapshotResult SaveSnapshotIn(const std::wstring& folder, const std::string& stem, const BITMAPINFOHEADER& format,
                              const uint8_t* dib, size_t dibBytes)
{
    SnapshotResult result;
    // This also refuses an empty folder string, which folder.back() below relies on.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.error = "no Pictures folder";
        return result;
    }
    // Converted before any file is created, so an unusable bitmap leaves nothing on disk.
    const std::vector<uint8_t> rows =
        TopDownBgrRows(dib, dibBytes, format.biWidth, format.biHeight, format.biBitCount);
    if (rows.empty()) {
        result.error = "no picture";
        return result;
    }
    const std::wstring base = folder.back() == L'\\' ? folder : folder + L"\\";
    wchar_t temporary[64];
    // The temporary file lies in the target folder itself, so the later rename stays on one
    // volume. At most 19 + 10 + 1 + 10 + 4 = 44 characters are written, within the 64.
    std::swprintf(temporary, 64, L"~clipdeck-snapshot-%lu-%lu.tmp", GetCurrentProcessId(), GetTickCount());
    const std::wstring partial = base + temporary;
    // A negative height marks a top-down bitmap; the rows are already in that order, so WIC gets
    // plain sizes.
    const HRESULT written =
        WritePng(partial, rows, static_cast<UINT>(std::abs(format.biWidth)), static_cast<UINT>(std::abs(format.biHeight)));
    if (FAILED(written)) {
        DeleteFileW(partial.c_str());
        result.error = SystemMessage(static_cast<DWORD>(written));
        return result;
    }
    // Renaming never replaces a file: a taken name moves on to the next number.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        // Attempt 0 is the plain name and attempt 1 ends in "(2)", so the last try, 999, ends in
        // "(1000)".
        const std::string name = SnapshotFileName(stem, attempt);
        if (MoveFileExW(partial.c_str(), (base + WidenText(name)).c_str(), MOVEFILE_WRITE_THROUGH)) {
            result.saved = true;
            result.name = name;
            return result;
        }
        const DWORD error = GetLastError();
        // Only a taken name is worth another number; any other error would most likely repeat for
        // each of them.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            result.error = SystemMessage(error);
            break;
        }
    }
    // Still empty only when every name was taken, as the break above sets a text that is never
    // empty.
    if (result.error.empty())
        result.error = "no free name";
    DeleteFileW(partial.c_str());
    return result;
}
