/*
 * Holds the join address and the list of saved names in one shared state, with each saved address
 * in a file of its own. A scan rebuilds the names from the folder, and saving or loading turns a
 * name back into a path. Saving does not touch the list, so a new name appears only after the next
 * scan.
 */
#include "frontend/address_book.h"

#include <algorithm>
#include <cstring>

#include "frontend/user_profiles.h"
#include "platform/platform.h"

namespace kov::frontend {
namespace {

constexpr const char* kExtension = ".IP Address";

struct AddressBook {
    char joinAddress[kJoinAddressField] = {};
    std::vector<std::string> names;
};

AddressBook& State() {
    static AddressBook state;
    return state;
}

}  // namespace

char* MenuJoinAddress() {
    return State().joinAddress;
}

std::string AddressBookPath(const std::string& name) {
    return std::string(kAddressBookFolder) + "\\" + SanitiseProfileFileStem(name) + kExtension;
}

bool ScanIPAddressBook() {
    AddressBook& s = State();
    s.names.clear();
    platform::FileSystem& fs = platform::Files();
    const std::string folder = std::string(kAddressBookFolder) + "\\";
    for (const std::string& file : fs.List(folder + "*" + kExtension)) {
        if (file.empty() || file[0] == '.' || fs.IsDirectory(folder + file)) continue;
        // The name is what stands before the first dot: "home.IP Address" gives "home".
        s.names.push_back(file.substr(0, file.find('.')));
    }
    return !s.names.empty();
}

const std::vector<std::string>& AddressBookNames() {
    return State().names;
}

int32_t SaveIPAddress(const char* name, const char* address) {
    if (!name || !address || !*name || !*address) return 0;
    platform::FileSystem& fs = platform::Files();
    if (!fs.IsDirectory(kAddressBookFolder)) fs.MakeDirectory(kAddressBookFolder);
    // At most one character less than the field is kept, leaving room for the terminator; eight
    // characters are stored as nine bytes.
    const size_t length = strnlen(address, kJoinAddressField - 1);
    std::string stored(address, length);
    stored.push_back('\0');
    return platform::WriteFileAtomically(fs, AddressBookPath(name), stored.data(), stored.size()) ==
                   platform::FileError::None
               ? 1
               : 0;
}

bool LoadIPAddress(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::Files(), AddressBookPath(name), bytes)) return false;
    char* join = State().joinAddress;
    // Cleared only after a successful read, so a failure keeps the current address, and a shorter
    // one leaves no tail of the old.
    std::memset(join, 0, kJoinAddressField);
    // Only the field's 16 bytes are read; whatever the file holds, the field ends at byte 15.
    std::memcpy(join, bytes.data(), std::min(bytes.size(), kJoinAddressField - 1));
    return true;
}

void ResetAddressBook() {
    // Assignment reuses the same object, so pointers from MenuJoinAddress stay valid.
    State() = AddressBook{};
}

}  // namespace kov::frontend
