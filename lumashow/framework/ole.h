// OLE for the player: initialisation and the source side of drag and drop.
//
//   COleInitializer ole;                     // OleInitialize .. OleUninitialize on this thread
//   if (!ole.Succeeded()) ...                // (also initialises COM, apartment-threaded)
//
//   // Starting a drag (e.g. on LVN_BEGINDRAG), the left button held:
//   COleDataSource data;                     // offers no formats: nothing is transferred
//   DWORD effect = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
//
// DoDragDrop runs the platform's drag loop until the button is released
// (drop) or Escape is pressed (cancel) and returns the effect the target
// chose, DROPEFFECT_NONE when nobody took it. OLE must be initialised on the
// calling thread. The objects are plain C++ objects with COM faces: their
// lifetime is the C++ scope, the platform only borrows them during the call.
#pragma once

#include <windows.h>
#include <ole2.h>

class COleInitializer {
public:
    COleInitializer() : m_result(::OleInitialize(nullptr)) {}
    ~COleInitializer()
    {
        if (SUCCEEDED(m_result))
            ::OleUninitialize();
    }
    COleInitializer(const COleInitializer&) = delete;
    COleInitializer& operator=(const COleInitializer&) = delete;
    // S_FALSE (already initialised on this thread) counts as success.
    bool Succeeded() const { return SUCCEEDED(m_result); }
    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

// The drop source of a drag started with the left mouse button: drop when
// the button goes up, cancel on Escape, the system's drag cursors.
class COleDropSource : public IDropSource {
public:
    COleDropSource() = default;
    virtual ~COleDropSource() = default;
    COleDropSource(const COleDropSource&) = delete;
    COleDropSource& operator=(const COleDropSource&) = delete;

    // IUnknown (the object lives in its C++ scope: counts are not used for lifetime)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // IDropSource
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;
};

// A data object to drag: the base offers no data at all.
class COleDataSource : public IDataObject {
public:
    COleDataSource() = default;
    virtual ~COleDataSource() = default;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Runs the drag with `allowedEffects` (DROPEFFECT_*) from this object
    // and `source` (null: a COleDropSource); returns the effect taken.
    DWORD DoDragDrop(DWORD allowedEffects, IDropSource* source = nullptr);

    // IUnknown (as COleDropSource)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // IDataObject: no formats, no advise sinks.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;
};
