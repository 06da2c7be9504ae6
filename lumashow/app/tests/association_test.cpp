/*
 * Checks the registry entries that tie the .amv extension to a program path, and the order in
 * which they are written. The first two tests look at the entry list alone. The last one runs the
 * registration against an in-memory registry that can refuse writes, then compares the accepted
 * writes with that same list, root by root.
 */
#include "app/association.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every write; refuses those under a root from a given write on.
class RecordingRegistry : public IClassesRegistry {
public:
    struct Write {
        ClassesRoot root;
        std::string key, value;
    };
    // Counted from 0; a negative value means no refusal under Machine.
    int machineFailsAt = -1;  // index of the first refused write under Machine
    bool userRefuses = false;
    std::vector<Write> accepted;

    bool SetDefaultValue(ClassesRoot root, const std::string& key, const std::string& value) override
    {
        // The counter advances only when a limit is set, and refusal lasts once reached: with 3,
        // writes 0, 1 and 2 pass and every later Machine write fails.
        if (root == ClassesRoot::Machine && machineFailsAt >= 0 && machineWrites++ >= machineFailsAt)
            return false;
        if (root == ClassesRoot::CurrentUser && userRefuses)
            return false;
        accepted.push_back({root, key, value});
        return true;
    }

private:
    int machineWrites = 0;
};

// The spaces in the path make the quotes in the expected open command matter.
const char kModule[] = "C:\\Program Files\\Clip deck\\lumashow.exe";

TEST(FileAssociation, FiveEntriesInOrderWithTheModulePath)
{
    const std::vector<AssociationEntry> entries = AssociationEntries(kModule);
    // Stops the test here on a wrong count, since the loop below indexes five entries.
    ASSERT_EQ(entries.size(), 5u);
    const char* expected[5][2] = {
        {".amv", "amvfile"},
        {"amvfile", "advance media video"},
        {"amvfile\\DefaultIcon", "C:\\Program Files\\Clip deck\\lumashow.exe,0"},
        {"amvfile\\Shell", "Open"},
        {"amvfile\\Shell\\Open\\Command", "\"C:\\Program Files\\Clip deck\\lumashow.exe\" %1"},
    };
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(entries[i].key, expected[i][0]);
        EXPECT_EQ(entries[i].value, expected[i][1]);
    }
}

TEST(FileAssociation, LongModulePathIsKeptWhole)
{
    // 316 characters, longer than MAX_PATH (260), so a fixed buffer of that size would cut it.
    const std::string longPath = "C:\\" + std::string(300, 'd') + "\\lumashow.exe";
    EXPECT_EQ(AssociationEntries(longPath)[2].value, longPath + ",0");
}

TEST(FileAssociation, FallsBackToTheUsersClassesOnlyWhenTheMachineRefuses)
{
    struct Case {
        const char* what;
        int machineFailsAt;
        bool userRefuses;
        AssociationResult result;
        size_t machineEntries, userEntries;
    };
    const Case cases[] = {
        {"machine takes all", -1, false, AssociationResult::Machine, 5, 0},
        {"machine refuses the first", 0, false, AssociationResult::CurrentUser, 0, 5},
        {"machine refuses the fourth: the first three stay", 3, false, AssociationResult::CurrentUser, 3, 5},
        {"both refuse", 0, true, AssociationResult::Failed, 0, 0},
        {"user refuses but machine takes all", -1, true, AssociationResult::Machine, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new registry for each case restarts the write counter and the accepted list.
        RecordingRegistry registry;
        registry.machineFailsAt = c.machineFailsAt;
        registry.userRefuses = c.userRefuses;
        EXPECT_EQ(RegisterAssociation(registry, kModule), c.result);
        size_t machine = 0, user = 0;
        const std::vector<AssociationEntry> entries = AssociationEntries(kModule);
        for (const RecordingRegistry::Write& w : registry.accepted) {
            // Each tally doubles as the index of the entry expected next under its root, so a
            // fallback must start again from entry 0.
            size_t& count = w.root == ClassesRoot::Machine ? machine : user;
            // A surplus write ends the test before it could index past the list.
            ASSERT_LT(count, entries.size());
            EXPECT_EQ(w.key, entries[count].key);  // same order under either root
            EXPECT_EQ(w.value, entries[count].value);
            ++count;
        }
        EXPECT_EQ(machine, c.machineEntries);
        EXPECT_EQ(user, c.userEntries);
    }
}

}  // namespace
