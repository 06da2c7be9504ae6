// A fresh folder under the temporary directory for one test, removed with
// everything in it afterwards.
#pragma once

#include <string>

class TestFolder {
public:
    explicit TestFolder(const char* name);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return m_path; }  // ends with a backslash
    std::string File(const std::string& name) const { return m_path + name; }
    void WriteText(const std::string& name, const std::string& text) const;
    std::string ReadText(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string m_path;
};

// Folder of the test program, ending with a backslash.
std::string TestProgramFolder();
