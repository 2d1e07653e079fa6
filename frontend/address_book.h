// The address book of join addresses: one file "IP_Address\<name>.IP Address" per entry, holding the
// address text and its NUL. The join address the client pages edit is a 16-byte field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kov::frontend {

inline constexpr const char* kAddressBookFolder = "IP_Address";
inline constexpr size_t kJoinAddressField = 16;  // 15 characters and a NUL
inline constexpr size_t kAddressBookNameLength = 20;

// The join address the client pages edit; always terminated.
char* MenuJoinAddress();
// "IP_Address\<name>.IP Address", the name made safe for a file.
std::string AddressBookPath(const std::string& name);

// Rescans the folder: true when any entry is there.
bool ScanIPAddressBook();
// The entries' names (the files' names up to their first ".").
const std::vector<std::string>& AddressBookNames();
// Stores the address under the name: 1 when written, 0 for an empty name or address or a failed write.
int32_t SaveIPAddress(const char* name, const char* address);
// The entry's address becomes the join address (at most 15 characters, up to its first NUL); a file that
// cannot be read leaves it unchanged. False then.
bool LoadIPAddress(const std::string& name);

// Back to program start, for tests.
void ResetAddressBook();

}  // namespace kov::frontend
