/*
 * Builds the shell's class entries for the file type as plain key and value pairs, then writes
 * them through the registry interface it is given. The same list serves both classes roots.
 */
#include "app/association.h"

namespace {
const char kFileType[] = "amvfile";

bool WriteAll(IClassesRegistry& registry, ClassesRoot root, const std::vector<AssociationEntry>& entries)
{
    for (const AssociationEntry& entry : entries)
        if (!registry.SetDefaultValue(root, entry.key, entry.value))
            return false;
    return true;
}
}  // namespace

std::vector<AssociationEntry> AssociationEntries(const std::string& modulePath)
{
    const std::string type = kFileType;
    // With module path C:\P\a.exe the icon value is C:\P\a.exe,0 and the command is "C:\P\a.exe"
    // %1.
    return {
        {".amv", type},
        {type, "advance media video"},
        {type + "\\DefaultIcon", modulePath + ",0"},
        {type + "\\Shell", "Open"},
        {type + "\\Shell\\Open\\Command", "\"" + modulePath + "\" %1"},
    };
}

AssociationResult RegisterAssociation(IClassesRegistry& registry, const std::string& modulePath)
{
    const std::vector<AssociationEntry> entries = AssociationEntries(modulePath);
    if (WriteAll(registry, ClassesRoot::Machine, entries))
        return AssociationResult::Machine;
    // Starts again from the first entry, so the user's classes get the full set even when the
    // machine's took part of it.
    if (WriteAll(registry, ClassesRoot::CurrentUser, entries))
        return AssociationResult::CurrentUser;
    return AssociationResult::Failed;
}
