// What the main window needs from the process that runs it: the program
// folder, the command line, and the start-up mutex to give back once the
// window is ready for files handed over by a second start.
#pragma once

#include <string>

class IPlayerHost {
public:
    virtual ~IPlayerHost() = default;
    // The folder of the program file, ending with a backslash.
    virtual const std::string& ProgramFolder() const = 0;
    // The text after the program name, exactly as the system delivered it.
    virtual const std::string& CommandLineText() const = 0;
    // The movie path that text names, as the narrow file functions open it
    // ("" for none, or when it is refused).
    virtual std::string CommandLineMovie() const = 0;
    // Why the movie the text names was refused, for the user ("" for none).
    virtual std::string CommandLineRefusal() const = 0;
    virtual void ReleaseStartupMutex() = 0;
};
