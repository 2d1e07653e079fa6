// Other programs of the system: starting one, and opening a web address in the user's browser.
//
// A program is named by an absolute path and given its arguments one by one: nothing passes through a
// shell, so no text can become a command of its own. The headless backend starts nothing; it records
// what it was asked and knows only the programs a test installs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kov::platform {

class Programs {
public:
    virtual ~Programs() = default;
    // Whether the path names an existing regular file this user may run.
    virtual bool IsProgram(std::string_view path) = 0;
    // Starts the program and does not wait for it; true when it was started.
    virtual bool Run(std::string_view path, const std::vector<std::string>& arguments) = 0;
    // Opens an http or https address with the system's handler of web pages; true when asked.
    virtual bool OpenAddress(std::string_view address) = 0;
};

// The programs in force: the one installed, else the backend's (the system's where the window is the
// real one, the recording one in a headless run).
Programs& GetPrograms();
// Installs programs (null puts back the default) and returns the one it replaces; for tests.
Programs* InstallPrograms(Programs* programs);

// Whether an address is one the handler of web pages may be given: http:// or https:// followed by
// printable characters other than space and quotes.
bool IsWebAddress(std::string_view address);

}  // namespace kov::platform
