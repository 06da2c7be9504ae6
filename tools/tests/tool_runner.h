// Runs the built amvpack / amvinfo programs with arguments and captures their
// exit status and output (found next to the test program under Windows, by
// path natively).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tool_fixtures.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

inline std::string toolPath(const std::string& name) {
#ifdef _WIN32
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return (std::filesystem::path(self).parent_path() / (name + ".exe")).string();
#else
    return std::string(TOOLS_BIN_DIR) + "/" + name;
#endif
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string q(const std::string& s) { return "\"" + s + "\""; }

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline ToolRun runTool(const std::string& tool, const std::string& args, const std::string& stdinFile = "") {
    const std::string outFile = fixtures::scratch(tool + "_stdout.txt"), errFile = fixtures::scratch(tool + "_stderr.txt");
    std::string cmd = q(toolPath(tool)) + " " + args + " >" + q(outFile) + " 2>" + q(errFile);
    if (!stdinFile.empty()) cmd += " <" + q(stdinFile);
#ifdef _WIN32
    cmd = "\"" + cmd + "\"";  // cmd.exe strips one pair of quotes
#endif
    int rc = std::system(cmd.c_str());
    ToolRun r;
#ifdef _WIN32
    r.status = rc;
#else
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}

