#include "app/file_association.h"

#include "framework/win_app.h"

#include <windows.h>

bool CWin32ClassesRegistry::SetDefaultValue(ClassesRoot root, const std::string& key, const std::string& value)
{
    const HKEY base = root == ClassesRoot::Machine ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
    const std::string path = root == ClassesRoot::Machine ? key : "Software\\Classes\\" + key;
    HKEY opened = nullptr;
    if (::RegCreateKeyExA(base, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating zero, so readers see a proper REG_SZ.
    const LONG set = ::RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(opened);
    return set == ERROR_SUCCESS;
}

#ifdef CLIPDECK_REFUSE_MACHINE_CLASSES
namespace {

// Only in the test build of the player (its own target): the machine's
// classes refuse every write, as they do for a user without administrator
// rights, which the test machine's registry cannot be made to do.
class CRefusingMachineClasses : public CWin32ClassesRegistry {
public:
    bool SetDefaultValue(ClassesRoot root, const std::string& key, const std::string& value) override
    {
        return root != ClassesRoot::Machine && CWin32ClassesRegistry::SetDefaultValue(root, key, value);
    }
};

}  // namespace
#endif

bool RegisterFileAssociation()
{
#ifdef CLIPDECK_REFUSE_MACHINE_CLASSES
    CRefusingMachineClasses registry;
#else
    CWin32ClassesRegistry registry;
#endif
    return RegisterAssociation(registry, ModuleFileName()) != AssociationResult::Failed;
}
