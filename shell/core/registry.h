// The settings that locate the installed data and the CD drive, and the edition's data folder.
//
// The two values live in the platform's settings store under the keys the program has always used:
// "Software\Wyr Interactive\Veltrane\1.00\Source Path" and "Software\Wyr Interactive\Veltrane\AudioCDDrive".
#pragma once

#include <cstddef>

namespace kov::shell {

constexpr const char* kSourcePathKey = "Software\\Wyr Interactive\\Veltrane\\1.00\\Source Path";
constexpr const char* kAudioCDDriveKey = "Software\\Wyr Interactive\\Veltrane\\AudioCDDrive";
// The store held at most 261 bytes for the source path, terminator included; longer values are ignored.
constexpr size_t kSourcePathCapacity = 261;

// Roots used when no source path is set: folders of the game folder.
constexpr const char* kDefaultGraphicsRoot = "Graphics";
constexpr const char* kDefaultSoundRoot = "sound\\";

constexpr const char* kEditionFolder = "Dravost";

// At start-up: reads the source path (replacing any earlier one) and sets whichever of the graphics and
// sound roots is not set yet: "%sGraphics" and "%ssound\" with the source path, else the defaults.
void GetPathsFromRegistry();

// The source path, or null when the settings have none (or an empty one).
const char* SourcePath();
// The roots, or null until GetPathsFromRegistry sets them.
const char* GraphicsRoot();
const char* SoundRoot();

// The first character of "AudioCDDrive" that is not white space, upper-cased; 0 when the value is
// missing or holds nothing else.
char GetCDDriveFromRegistry();

// "Dravost\<name>" into the buffer; when it does not fit the buffer gets the empty text and the result
// is false, so a cut path never names another file.
bool MakeEditionFolderPath(char* buffer, size_t capacity, const char* name);

template <size_t N>
bool MakeEditionFolderPath(char (&buffer)[N], const char* name) {
    return MakeEditionFolderPath(buffer, N, name);
}

// Forgets the source path and both roots.
void ResetRegistrySettings();

}  // namespace kov::shell
