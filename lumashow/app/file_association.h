// The file association written to the real registry: HKEY_CLASSES_ROOT, and
// HKEY_CURRENT_USER\Software\Classes where the former refuses.
#pragma once

#include "app/association.h"

class CWin32ClassesRegistry : public IClassesRegistry {
public:
    bool SetDefaultValue(ClassesRoot root, const std::string& key, const std::string& value) override;
};

// Registers this program (its full module path, at any length) for ".amv".
// False only when neither classes root took all five entries.
bool RegisterFileAssociation();
