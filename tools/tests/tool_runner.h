// Runs the built amvpack / amvinfo programs with arguments and captures their
// exit status and output (found next to the test program under Windows, by
// path natively).
#pragma once

#include <cstdio>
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

#ifdef _WIN32
// The program is started directly, with its standard handles on the files:
// going through cmd.exe adds a second process that may fail to start on a
// busy machine, and a failed start must never read as the tool's own answer.
inline HANDLE openForChild(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline int runDirect(const std::string& commandLine, const std::string& stdinFile, const std::string& outFile,
                     const std::string& errFile) {
    HANDLE in = openForChild(stdinFile.empty() ? "NUL" : stdinFile, false);
    HANDLE out = openForChild(outFile, true), err = openForChild(errFile, true);
    int status = -1;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = in;
        si.hStdOutput = out;
        si.hStdError = err;
        PROCESS_INFORMATION pi = {};
        std::string line = commandLine;
        // A start that fails (Wine under load has refused one) is tried again;
        // the tool's own failures are answers and are not.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
            if (!started) Sleep(500);
        }
        if (started) {
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code)) status = int(code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        } else {
            std::fprintf(stderr, "could not start %s: error %lu\n", commandLine.c_str(), GetLastError());
        }
    }
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return status;
}
#endif

inline ToolRun runTool(const std::string& tool, const std::string& args, const std::string& stdinFile = "") {
    const std::string outFile = fixtures::scratch(tool + "_stdout.txt"), errFile = fixtures::scratch(tool + "_stderr.txt");
    std::error_code ignored;
    std::filesystem::remove(outFile, ignored);
    std::filesystem::remove(errFile, ignored);
    ToolRun r;
#ifdef _WIN32
    r.status = runDirect(q(toolPath(tool)) + " " + args, stdinFile, outFile, errFile);
#else
    std::string cmd = q(toolPath(tool)) + " " + args + " >" + q(outFile) + " 2>" + q(errFile);
    if (!stdinFile.empty()) cmd += " <" + q(stdinFile);
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
    r.out = slurp(outFile);
    r.err = slurp(errFile);
    return r;
}
