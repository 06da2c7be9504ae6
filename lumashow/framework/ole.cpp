/*
 * Supplies the source side of an OLE drag that carries no data. COleDataSource enters the
 * platform's drag loop with itself as the data object and either the caller's drop source or a
 * COleDropSource on the stack. The loop calls back into the source to learn whether to go on and
 * which cursors to use, while requests for data are refused and the format list comes back empty.
 * Reference counts are constants, so handing out an interface pointer needs no AddRef.
 */
#include "framework/ole.h"

#include <shlobj.h>

#include "framework/system_library.h"

HRESULT STDMETHODCALLTYPE COleDropSource::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
        *object = static_cast<IDropSource*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Escape is tested first, so it cancels even when the button has been released by the same
    // call.
    if (escapePressed)
        return DRAGDROP_S_CANCEL;
    // Only the left button keeps the drag alive; one started with another button would drop at the
    // first query.
    if (!(keyState & MK_LBUTTON))
        return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE COleDropSource::GiveFeedback(DWORD)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

DWORD COleDataSource::DoDragDrop(DWORD allowedEffects, IDropSource* source)
{
    COleDropSource defaultSource;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result =
        ::DoDragDrop(static_cast<IDataObject*>(this), source ? source : &defaultSource, allowedEffects, &effect);
    // A cancelled or failed drag gives DROPEFFECT_NONE, whatever the loop left in `effect`.
    return result == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

HRESULT STDMETHODCALLTYPE COleDataSource::QueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
        *object = static_cast<IDataObject*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE COleDataSource::GetData(FORMATETC*, STGMEDIUM* medium)
{
    // Clearing sets `tymed` to TYMED_NULL, so a caller that releases the medium despite the error
    // finds nothing to free.
    if (medium)
        *medium = STGMEDIUM{};
    return DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE COleDataSource::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE COleDataSource::QueryGetData(FORMATETC*)
{
    return DV_E_FORMATETC;
}

HRESULT STDMETHODCALLTYPE COleDataSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out)
{
    if (out)
        out->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE COleDataSource::SetData(FORMATETC*, STGMEDIUM*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE COleDataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    // An enumerator over no formats, from the shell library (loaded when a
    // drag first asks, not at start).
    static const auto createEnumerator =
        SystemProc<decltype(&::SHCreateStdEnumFmtEtc)>("shell32.dll", "SHCreateStdEnumFmtEtc");
    return createEnumerator ? createEnumerator(0, nullptr, enumerator) : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE COleDataSource::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE COleDataSource::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT STDMETHODCALLTYPE COleDataSource::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}
