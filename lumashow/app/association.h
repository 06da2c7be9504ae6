// The shell's ".amv" file association: the five class entries that make the
// shell open a movie with this program, and the order in which they are
// written. Tried under the machine's classes first; where that is refused
// (writing there needs administrator rights), the same five entries go under
// the current user's classes, which the shell merges in for that user.
#pragma once

#include <string>
#include <vector>

struct AssociationEntry {
    std::string key;    // under the classes root, e.g. "amvfile\\Shell\\Open\\Command"
    std::string value;  // the key's default value (REG_SZ)
};

// ".amv" -> "amvfile", the type's name, its icon, its verb and its command
// (the module path quoted, then an unquoted %1: the program takes its whole
// command-line text as one path, so a path with spaces arrives whole).
std::vector<AssociationEntry> AssociationEntries(const std::string& modulePath);

enum class ClassesRoot { Machine, CurrentUser };

class IClassesRegistry {
public:
    virtual ~IClassesRegistry() = default;
    // Creates or opens `key` under `root` and sets its default value; false
    // when either step fails.
    virtual bool SetDefaultValue(ClassesRoot root, const std::string& key, const std::string& value) = 0;
};

enum class AssociationResult { Machine, CurrentUser, Failed };

// Writes the entries in order under the machine's classes, stopping at the
// first failure; then, only if that failed, all of them under the user's
// classes the same way.
AssociationResult RegisterAssociation(IClassesRegistry& registry, const std::string& modulePath);
