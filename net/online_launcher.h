// The fifth connection choice of the network menu: an outside online-play service that matches players
// and then starts the game itself through a lobby launch ("-server", "-client"). Choosing it runs the
// service's launcher when the service is installed, else opens the service's web page.
//
// The service's install folder comes from the settings store, which any program of the user can write,
// so it is checked before use: an absolute folder without "." or ".." parts or control characters,
// whose launcher path fits kOnlinePlayPathSize, naming a program that exists. The launcher is started
// directly with its arguments, never through a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kov::net {

// Provider choice of the service among the connection choices.
inline constexpr int32_t kProviderOnlinePlayService = 4;
// The room for the folder's text and for the launcher's whole path, terminator included.
inline constexpr size_t kOnlinePlayPathSize = 260;

// The settings value that holds the service's install folder.
inline constexpr const char* kOnlinePlayServiceKey = "Software\\Linkup Play\\root directory";
// The launcher below the folder, the session file it is handed, and the page shown when it is missing.
inline constexpr const char* kOnlinePlayLauncherPath = "/bin/linkup-launcher";
inline constexpr const char* kOnlinePlaySessionFile = "kov.linkup";
inline constexpr const char* kOnlinePlayServiceAddress = "https://linkup-play.example/";

// 1 when the launcher was started, 0 when the web page was opened instead (or nothing could be).
int32_t LaunchOnlinePlayService();
// The install folder into folder (kOnlinePlayPathSize bytes, always terminated): 1 when the value is
// there, fits and is a folder the launcher may be looked for in; else 0 and an empty text.
int32_t ReadOnlinePlayServiceFolder(char* folder);
// Starts the program with its arguments: 1 when the process was created.
int32_t RunProgram(const std::string& path, const std::vector<std::string>& arguments);
// 1 when the path names a program that exists.
int32_t FileExists(const std::string& path);

}  // namespace kov::net
